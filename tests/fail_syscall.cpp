// Runs a program with one system call on its stdout made to fail:
//
//   fail_syscall write|close ERRNO PROGRAM [ARG...]
//
// A seccomp filter answers that call on fd 1 with ERRNO, as a file system
// may (NFS reports a lost write from close, with EDQUOT or EIO), in an
// x86-64 and an i386 process alike.  Preloading a library could not do
// this: libc makes these calls from inside itself.  It is built for each
// processor, so that a library preloaded into the program can be loaded
// into this launcher as well.

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// The numbers of each processor's system call table (asm/unistd_64.h and
// asm/unistd_32.h), which cannot be included side by side.
struct Syscall {
	const char *name;
	unsigned int x86_64;
	unsigned int i386;
};

const Syscall syscalls[] = {
    {"write", 1, 4},
    {"close", 3, 6},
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

	// The first argument, the fd, is compared in its low 32 bits, where
	// both kinds of process keep it.
	constexpr unsigned int arch = offsetof(struct seccomp_data, arch);
	constexpr unsigned int nr = offsetof(struct seccomp_data, nr);
	constexpr unsigned int fd = offsetof(struct seccomp_data, args);
	struct sock_filter filter[] = {
	    /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch),
	    /* 1 */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 2),
	    /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
	    /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call->x86_64, 3, 5),
	    /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 4),
	    /* 5 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
	    /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call->i386, 0, 2),
	    /* 7 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, fd),
	    /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 1, 0),
	    /* 9 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    /* 10 */
	    BPF_STMT(BPF_RET | BPF_K,
	        SECCOMP_RET_ERRNO | static_cast<unsigned int>(error)),
	};
	const struct sock_fprog program = {
	    static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
	    filter};

	// Without privileges, a filter may only be installed by a process
	// that can gain none.
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
	    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
		std::perror("fail_syscall: seccomp");
		return 125;
	}
	execv(argv[3], argv + 3);
	std::perror("fail_syscall: exec");
	return 127;
}
