// Preloaded into the program under test: holds it to the system calls that
// its job needs.  Its constructor runs once the C library has started and
// before main (the program has no constructor of its own), and installs a
// seccomp filter that lets through only the calls below.  Any other call is
// trapped: the handler names it on stderr and ends the program with status
// 126, so that a case which expected anything else fails, saying which
// call it was.  A pause, a flush to disk, a file opened or a change of
// folder are all calls that the job does not need.
//
// The list is the least that the C libraries of Debian 12, 13 and testing
// need to print a line on stdout and report a failed write on stderr.
// The numbers and names are those of the target's own headers: it is
// built for each processor, with the names that the build read from them
// (syscall_names.h).  Under an emulator, it tells the test its list, and
// the test reads the emulator's trace of the calls (list() says how).
// Where no filter can be installed otherwise (a processor that seccomp.h
// does not know, or where not even one that allows every call is, as
// under an emulator that the test was not told of), it says why and exits
// 77, and the case is skipped; where that one is, and this one is refused,
// it exits 70, and the case fails.
//
// The list is the least that is allowed: a C library may need more, a
// newer one most of all.  TICKRATE_NEEDED_CALLS_ALSO adds what a probe
// of the job made in the same case, with the same toolchain (the harness
// learns it), one call a line: a name, let through whatever its
// arguments, or, as an emulator's trace shows it, a name and its second
// word.  Where TICKRATE_NEEDED_CALLS_REPORT_FD names a descriptor, a
// trapped call's name is written there too, for the harness to learn it
// whatever stderr is.

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The kernel's own numbers of the commands: on sparc64, <sys/ioctl.h>
// beside <asm/termbits.h> would define struct termio twice.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "seccomp.h"

namespace
{

const long needed[] = {
// stdio looks at stdout once, to choose its buffer: a stat, by whichever
// call the C library uses for fstat on this processor.
#ifdef SYS_fstat
    SYS_fstat,
#endif
#ifdef SYS_newfstatat
    SYS_newfstatat,
#endif
#ifdef SYS_fstat64
    SYS_fstat64,
#endif
#ifdef SYS_fstatat64
    SYS_fstatat64,
#endif
#ifdef SYS_statx
    SYS_statx,
#endif
    // The buffer, from malloc, which asks getrandom for its start-up.
    SYS_brk,
    SYS_getrandom,
    // The line, or the diagnostic; the close that reports a lost write;
    // the end.
    SYS_write,
    SYS_close,
    SYS_exit_group,
    // perror writes through a stream of its own, on a copy of stderr.
    SYS_dup,
};

// Calls that are needed with one command alone, their second argument.
struct Command {
	long call;
	unsigned int command;
	const char *name; // the command's
};

const Command commands[] = {
    // stdio tells a terminal, for its line buffering: with TCGETS, or
    // TCGETS2 since glibc 2.42.
    {SYS_ioctl, TCGETS, "TCGETS"},
#ifdef TCGETS2
    {SYS_ioctl, TCGETS2, "TCGETS2"},
#endif
    // fdopen reads the flags of the copy of stderr that perror writes to.
    {SYS_fcntl, F_GETFL, "F_GETFL"},
#ifdef SYS_fcntl64
    {SYS_fcntl64, F_GETFL, "F_GETFL"},
#endif
};

struct Name {
	const char *name;
	long nr;
};

const Name names[] = {
#define SYSCALL(name) {#name, __NR_##name},
#include "syscall_names.h"
#undef SYSCALL
};

// The calls that TICKRATE_NEEDED_CALLS_ALSO adds: their numbers, for the
// filter, and the lines themselves, for the list.
constexpr size_t most_also = 16;
long also[most_also];
size_t also_count = 0;
const char *also_lines = nullptr;
int report_fd = -1;

// The handler may only make async-signal-safe calls, and those on the
// list: so it writes what it has to say with write(2) alone.
void
say(const char *text)
{
	// Where stderr is gone, nothing can be said.
	if (write(STDERR_FILENO, text, std::strlen(text)) < 0)
		return;
}

const char *
name_of(long nr)
{
	for (const Name &n : names)
		if (n.nr == nr)
			return n.name;
	return "unknown";
}

void
trapped(int, siginfo_t *info, void *)
{
	const char *name = name_of(info->si_syscall);
	char digits[24];
	char *p = digits + sizeof digits;
	*--p = '\0';
	unsigned long nr = static_cast<unsigned long>(info->si_syscall);
	do
		*--p = static_cast<char>('0' + nr % 10);
	while ((nr /= 10) != 0);
	if (report_fd >= 0 && (write(report_fd, name, std::strlen(name)) < 0 ||
	                          write(report_fd, "\n", 1) < 0))
		report_fd = -1;
	say("needed_calls: the program made the system call ");
	say(name);
	say(" (");
	say(p);
	say("), which its job does not need\n");
	_exit(126);
}

[[noreturn]] void
cannot(const char *why)
{
	say("needed_calls: ");
	say(why);
	say("\n");
	_exit(cannot_filter);
}

// Under an emulator, which refuses a program's filter, the test traces the
// program's calls instead (qemu's -strace), and names the descriptor
// TICKRATE_NEEDED_CALLS_FD: the library writes there, in one write, the
// calls that it would let through, a name or a name and its command a
// line, and installs nothing.  That write marks in the trace where the
// calls that the list holds start.
void
list(int fd)
{
	char text[4096];
	size_t n = 0;
	const auto add = [&text, &n](const char *word, char after) {
		const size_t size = std::strlen(word);
		if (n + size + 1 <= sizeof text) {
			std::memcpy(text + n, word, size);
			n += size;
			text[n++] = after;
		}
	};
	for (long call : needed)
		add(name_of(call), '\n');
	for (const Command &c : commands) {
		add(name_of(c.call), ' ');
		add(c.name, '\n');
	}
	if (also_lines != nullptr)
		add(also_lines, '\n');
	if (write(fd, text, n) != static_cast<ssize_t>(n))
		cannot(std::strerror(errno));
}

// Read TICKRATE_NEEDED_CALLS_ALSO and TICKRATE_NEEDED_CALLS_REPORT_FD.
void
read_also()
{
	if (const char *fd = std::getenv("TICKRATE_NEEDED_CALLS_REPORT_FD"))
		report_fd = static_cast<int>(std::strtol(fd, nullptr, 10));
	also_lines = std::getenv("TICKRATE_NEEDED_CALLS_ALSO");
	if (also_lines == nullptr || *also_lines == '\0') {
		also_lines = nullptr;
		return;
	}
	for (const char *line = also_lines; *line != '\0';) {
		const size_t size = std::strcspn(line, " \n");
		const Name *found = nullptr;
		for (const Name &n : names)
			if (std::strlen(n.name) == size &&
			    std::strncmp(n.name, line, size) == 0)
				found = &n;
		// Not a skip: the harness asked for what cannot be.
		if (found == nullptr || also_count == most_also) {
			say("needed_calls: TICKRATE_NEEDED_CALLS_ALSO names "
			    "an unknown call, or too many\n");
			_exit(2);
		}
		also[also_count++] = found->nr;
		line += std::strcspn(line, "\n");
		line += *line == '\n';
	}
}

__attribute__((constructor)) void
install()
{
	read_also();
	if (const char *fd = std::getenv("TICKRATE_NEEDED_CALLS_FD")) {
		list(static_cast<int>(std::strtol(fd, nullptr, 10)));
		return;
	}
	if (audit_arch == 0)
		cannot("no audit architecture is known for this processor");

	constexpr size_t most = 2 * (sizeof needed / sizeof needed[0]) +
	                        5 * (sizeof commands / sizeof commands[0]) +
	                        2 * most_also + 5;
	struct sock_filter filter[most];
	unsigned short n = 0;
	filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch_offset);
	filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 1, 0);
	filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP);
	filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr_offset);
	for (long call : needed) {
		filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
		    static_cast<unsigned int>(call), 0, 1);
		filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
	}
	for (size_t i = 0; i < also_count; i++) {
		filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
		    static_cast<unsigned int>(also[i]), 0, 1);
		filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
	}
	// Each block ends by loading the number again, for the next one.
	for (const Command &c : commands) {
		filter[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
		    static_cast<unsigned int>(c.call), 0, 3);
		filter[n++] =
		    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low_word_of_arg(1));
		filter[n++] =
		    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, c.command, 0, 1);
		filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
		filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr_offset);
	}
	filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP);
	const struct sock_fprog program = {n, filter};

	struct sigaction action = {};
	action.sa_sigaction = trapped;
	action.sa_flags = SA_SIGINFO;
	if (sigaction(SIGSYS, &action, nullptr) != 0)
		cannot(std::strerror(errno));
	switch (install_filter(program)) {
	case Filtered::installed:
		return;
	case Filtered::none_allowed: {
		const char *why = std::strerror(errno);
		char text[512];
		say("needed_calls: seccomp: ");
		say(why);
		say(", even for a filter that allows every call; ");
		say(kernels_seccomp(text, sizeof text));
		say("\n");
		_exit(cannot_filter);
	}
	case Filtered::ours_refused:
		say("needed_calls: seccomp: ");
		say(std::strerror(errno));
		say(", for its filter alone, where one that allows every call "
		    "installs: the filter is wrong\n");
		_exit(wrong_filter);
	}
}

} // namespace
