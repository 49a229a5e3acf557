// Runs a program with one system call on its stdout made to fail:
//
//   fail_syscall write|close ERRNO PROGRAM [ARG...]
//
// A seccomp filter answers that call on fd 1 with ERRNO, as a file system
// may (NFS reports a lost write from close, with EDQUOT or EIO).
// Preloading a library could not do this: libc makes these calls from
// inside itself.  It is built for each processor, with that processor's
// system call numbers, so that a library preloaded into the program can be
// loaded into this launcher as well.  Where an emulator runs the program on
// this machine, it is this machine's, and PROGRAM is the emulator: the
// filter then holds the emulator's own calls on fd 1, which are the
// program's, and the emulator, which refuses a program's filter, never sees
// one.  Where no filter can be installed (a processor that seccomp.h does
// not know, or where not even one that allows every call is, as under an
// emulator that runs this launcher), it says why and exits 77, and the
// case is skipped; where that one is, and this one is refused, it exits
// 70, and the case fails.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/filter.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "seccomp.h"

namespace
{

struct Syscall {
	const char *name;
	unsigned int nr;
};

const Syscall syscalls[] = {
    {"write", SYS_write},
    {"close", SYS_close},
};

[[noreturn]] void
usage()
{
	(void)std::fprintf(
	    stderr, "usage: fail_syscall write|close ERRNO PROGRAM [ARG...]\n");
	std::exit(2);
}

} // namespace

int
main(int argc, char *argv[])
{
	if (argc < 4)
		usage();

	const Syscall *call = nullptr;
	for (const Syscall &s : syscalls)
		if (std::strcmp(argv[1], s.name) == 0)
			call = &s;
	if (call == nullptr)
		usage();

	// Zero is refused: stdio retries a write that wrote nothing for ever.
	char *end = nullptr;
	const long error = std::strtol(argv[2], &end, 10);
	if (end == argv[2] || *end != '\0' || error < 1 || error > 4095)
		usage();

	if (audit_arch == 0) {
		(void)std::fprintf(stderr,
		    "fail_syscall: no audit architecture is known for this "
		    "processor\n");
		return cannot_filter;
	}
	struct sock_filter filter[] = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch_offset),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr_offset),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call->nr, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word_of_arg(0)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    BPF_STMT(BPF_RET | BPF_K,
	        SECCOMP_RET_ERRNO | static_cast<unsigned int>(error)),
	};
	const struct sock_fprog program = {
	    static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
	    filter};

	switch (install_filter(program)) {
	case Filtered::installed:
		break;
	case Filtered::none_allowed: {
		const int why = errno;
		char text[512];
		(void)std::fprintf(stderr,
		    "fail_syscall: seccomp: %s, even for a filter that allows "
		    "every call; %s\n",
		    std::strerror(why), kernels_seccomp(text, sizeof text));
		return cannot_filter;
	}
	case Filtered::ours_refused:
		(void)std::fprintf(stderr,
		    "fail_syscall: seccomp: %s, for its filter alone, where "
		    "one that allows every call installs: the filter is "
		    "wrong\n",
		    std::strerror(errno));
		return wrong_filter;
	}
	execv(argv[3], argv + 3);
	std::perror("fail_syscall: exec");
	return 127;
}
