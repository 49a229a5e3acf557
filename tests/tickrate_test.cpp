// Black-box tests: every case runs one of the programs that the build names
// (programs.h says where they are: as the build made them, or in the folder
// that TICKRATE_TEST_PROGRAMS_DIR gives), and checks the exact bytes on
// stdout and stderr and how the process ended.  Each table below is a list
// of rows, run for every program with testing::Combine; the comments of
// each row say what it guards.
//
// The fixtures are built for each program's processor, and run through its
// emulator where it has one: fake_sysconf.cpp, preloaded, answers the rate
// and counts the queries; fail_syscall.cpp makes one system call on stdout
// fail; careless.cpp is the control of the locale's rows; needed_calls.cpp,
// preloaded, traps any call that the job does not need.
//
// What they need of the machine: leave to install a seccomp filter,
// /dev/full, a writable TMPDIR (/tmp where it is unset), and, for a few
// rows, /dev/ptmx with TIOCGPTPEER (Linux 4.13) and /proc/PID/syscall.  A
// row that lacks what it needs is skipped, with its reason, as is one that
// the emulator cannot run, and a German diagnostic where glibc's catalogue
// (libc-l10n) is missing or the C library heeds no LANGUAGE in C.UTF-8.
// ctest -V shows each reason.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// A program as the build describes it, with the fixtures that are built for
// its processor, and the emulator that runs them where this machine cannot.
struct Program {
	const char *name;
	const char *processor;
	const char *path;
	const char *fake_sysconf; // the preload library
	const char *fail_syscall; // the launcher
	const char *careless;     // the control of the locale's cases
	const char *needed_calls; // the preload library that traps other calls
	std::vector<std::string> emulator; // and its arguments; or empty
};

// Test names say which program a case runs; so does the output of a
// failure, rather than the bytes of the parameters.
void
PrintTo(const Program &program, std::ostream *os)
{
	*os << program.name;
}

const Program programs[] = {
#include "programs.h"
};

// What a program built for each processor is, by its ELF header.
struct Processor {
	const char *name;
	unsigned char elf_class;
	unsigned char elf_data; // the byte order
	Elf32_Half elf_machine;
};

const Processor processors[] = {
    {"x86_64", ELFCLASS64, ELFDATA2LSB, EM_X86_64},
    {"i386", ELFCLASS32, ELFDATA2LSB, EM_386},
    {"x32", ELFCLASS32, ELFDATA2LSB, EM_X86_64},
    {"aarch64", ELFCLASS64, ELFDATA2LSB, EM_AARCH64},
    {"armel", ELFCLASS32, ELFDATA2LSB, EM_ARM},
    {"armhf", ELFCLASS32, ELFDATA2LSB, EM_ARM},
    {"mipsel", ELFCLASS32, ELFDATA2LSB, EM_MIPS},
    {"mips64el", ELFCLASS64, ELFDATA2LSB, EM_MIPS},
    {"ppc64el", ELFCLASS64, ELFDATA2LSB, EM_PPC64},
    {"riscv64", ELFCLASS64, ELFDATA2LSB, EM_RISCV},
    {"s390x", ELFCLASS64, ELFDATA2MSB, EM_S390},
};

const Processor *
processor_of(const Program &program)
{
	for (const Processor &p : processors)
		if (std::strcmp(p.name, program.processor) == 0)
			return &p;
	return nullptr;
}

// The start of the ELF header of PROGRAM: its identification, then e_type
// and e_machine, which are the same in either class.  False if it cannot
// be read.
struct ElfStart {
	unsigned char ident[EI_NIDENT];
	Elf32_Half type;
	Elf32_Half machine;
};

bool
read_elf_start(const Program &program, ElfStart &elf)
{
	FILE *f = std::fopen(program.path, "rb");
	if (f == nullptr)
		return false;
	const bool complete =
	    std::fread(elf.ident, sizeof elf.ident, 1, f) == 1 &&
	    std::fread(&elf.type, sizeof elf.type, 1, f) == 1 &&
	    std::fread(&elf.machine, sizeof elf.machine, 1, f) == 1;
	std::fclose(f);
	// e_type and e_machine are in the file's byte order.
	if ((elf.ident[EI_DATA] == ELFDATA2MSB) !=
	    (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)) {
		elf.type = __builtin_bswap16(elf.type);
		elf.machine = __builtin_bswap16(elf.machine);
	}
	return complete;
}

// The programs whose long is as wide as ELF_CLASS says: on Linux, a
// 64-bit program's long is 64 bits and a 32-bit one's is 32, on every
// processor.  Read from the files, so that it holds for a processor that
// no table here lists.
std::vector<Program>
programs_of_class(unsigned char elf_class)
{
	std::vector<Program> found;
	for (const Program &program : programs) {
		ElfStart elf;
		if (read_elf_start(program, elf) &&
		    elf.ident[EI_CLASS] == elf_class)
			found.push_back(program);
	}
	return found;
}

// Where the child's stdout goes.
enum class Stdout {
	pipe,         // a pipe that the test reads
	packet,       // a pipe in packet mode: each read returns one write
	full,         // /dev/full: every write fails with ENOSPC
	closed,       // no fd 1 at all
	broken,       // a pipe with no reader, SIGPIPE left at its default
	broken_nosig, // a pipe with no reader, SIGPIPE ignored: EPIPE
	full_pipe,    // a pipe that is full, so that a write waits
	full_pipe_nonblocking, // a full pipe in non-blocking mode: EAGAIN
	tty,                   // a terminal in raw mode, which the test reads
	tty_readonly,   // a terminal opened read-only: line-buffered, EBADF
	tty_tostop,     // as tty, the controlling terminal of a session with
	                // tostop set, the child in its foreground process group
	                // but not its leader, as in "cat | tickrate"
	readonly,       // /dev/null opened read-only: fully buffered, EBADF
	file,           // a new file
	file_with_text, // a file that holds the caller's line, the offset
	                // after it: { echo header; tickrate; } >file
	appended,       // a file opened to append, which holds the caller's
	                // line: tickrate >>file
	over_limit,     // a file that may grow to Start::file_limit bytes only,
	                // SIGXFSZ left at its default
	over_limit_nosig, // the same, SIGXFSZ ignored: EFBIG
};

// What a file as stdout holds before the child runs: the caller's own.
std::string_view
callers_text(Stdout mode)
{
	switch (mode) {
	case Stdout::file_with_text:
		return "header\n";
	case Stdout::appended:
		return "keep\n";
	default:
		return "";
	}
}

// Where the child's stderr goes.
enum class Stderr {
	pipe,   // a pipe that the test reads
	packet, // a pipe in packet mode, which counts the writes
	closed, // no fd 2 at all
	tty,    // a terminal in raw mode, which the test reads
};

// How a child starts, beyond its arguments and environment.
struct Start {
	Stdout stdout_to = Stdout::pipe;
	// How far a file as stdout may grow, in bytes: the soft limit, and the
	// hard one where it is higher (0 for the same).
	rlim_t file_limit = 0;
	rlim_t file_limit_max = 0;
	Stderr stderr_to = Stderr::pipe;
	// A signal that the test sends once the child waits to write to a
	// full pipe; 0 for none.
	int signal = 0;
	// The child's stdin, or -1 for /dev/null: never the terminal that the
	// tests were started from, on which a program that read it would wait.
	int stdin_fd = -1;
};

// A system call on fd 1 that the kernel makes fail, as a file system may.
struct Fault {
	const char *syscall; // write or close; nullptr for none
	int error;
};

// How a child ended: an exit with a status, or a death by a signal.  A
// shell reports both as a number, 128 and the signal's for a death, but
// wait(2), xargs and Python tell them apart, so the tests do too.
struct Ending {
	bool signaled;
	int value; // the exit status, or the signal
};

constexpr Ending
exited(int status)
{
	return {false, status};
}

constexpr Ending
killed_by(int sig)
{
	return {true, sig};
}

bool
operator==(const Ending &a, const Ending &b)
{
	return a.signaled == b.signaled && a.value == b.value;
}

void
PrintTo(const Ending &ending, std::ostream *os)
{
	const char *abbrev =
	    ending.signaled ? sigabbrev_np(ending.value) : nullptr;
	if (abbrev != nullptr)
		*os << "killed by SIG" << abbrev;
	else if (ending.signaled)
		*os << "killed by signal " << ending.value;
	else
		*os << "exit " << ending.value;
}

struct Result {
	std::string out; // a file's whole content; of a full pipe, what came
	                 // after the test's own bytes
	std::string err;
	Ending ending = killed_by(SIGKILL);
	int out_reads = 0; // how many reads brought the output
	int err_reads = 0;
	// The file status flags of stdin, stdout and stderr, read through the
	// open file descriptions that the test shares with the child, before
	// it started and after it ended; -1 where there is none.
	int flags_before[3] = {-1, -1, -1};
	int flags_after[3] = {-1, -1, -1};
	// How often sysconf(_SC_CLK_TCK) was asked, where it was faked.
	long queries = -1;
	// Why the case cannot run on this machine; empty where it ran.
	std::string skipped;
};

using Clock = std::chrono::steady_clock;

// How long a child may run: one that waits for input, or for anything
// else, fails its case in seconds, rather than at ctest's timeout, or never
// when the test is run by hand.
constexpr std::chrono::seconds time_limit{10};

// What is left until DEADLINE, in milliseconds, as poll takes it.
int
ms_until(Clock::time_point deadline)
{
	using std::chrono::milliseconds;
	const milliseconds left =
	    std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
	return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Append to SINK what FD holds now; its end, EOF or a hung-up terminal's
// EIO, closes it and sets it to -1.  Returns how many reads brought data.
int
read_what_is_there(int &fd, std::string &sink)
{
	int reads = 0;
	for (;;) {
		char buf[4096];
		const ssize_t n = read(fd, buf, sizeof buf);
		if (n > 0) {
			sink.append(buf, static_cast<size_t>(n));
			reads++;
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN)
			return reads;
		if (n < 0 && errno != EIO)
			ADD_FAILURE() << "read: " << std::strerror(errno);
		close(fd);
		fd = -1;
		return reads;
	}
}

// Read the two streams until both end, or until DEADLINE; with an ENDED
// fd too (a pidfd), only until it is readable, when the child has ended.
// Each read end is non-blocking.  False if DEADLINE came first.
bool
drain(int &out_fd, int &err_fd, Result &r, Clock::time_point deadline,
    int ended = -1)
{
	for (;;) {
		struct pollfd fds[3] = {{out_fd, POLLIN, 0},
		    {err_fd, POLLIN, 0}, {ended, POLLIN, 0}};
		if (out_fd < 0 && err_fd < 0 && ended < 0)
			return true;
		// Checked before each poll, since a child that writes without
		// end would never let poll time out.
		const int timeout = ms_until(deadline);
		if (timeout == 0)
			return false;
		if (poll(fds, 3, timeout) < 0) {
			if (errno == EINTR)
				continue;
			ADD_FAILURE() << "poll: " << std::strerror(errno);
			return false;
		}
		if (fds[0].revents != 0)
			r.out_reads += read_what_is_there(out_fd, r.out);
		if (fds[1].revents != 0)
			r.err_reads += read_what_is_there(err_fd, r.err);
		if (fds[2].revents != 0)
			return true;
	}
}

// A file opened for reading and writing where TMPDIR says, as mktemp(1)
// does (a build root's /tmp may be small, read-only or shared), and
// already unlinked; -1 if it cannot be made.
int
temporary_file()
{
	const char *tmpdir = std::getenv("TMPDIR");
	std::string name =
	    tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
	name += "/tickrate_test.XXXXXX";
	const int fd = mkostemp(name.data(), O_CLOEXEC);
	if (fd >= 0)
		unlink(name.c_str());
	return fd;
}

// One of the child's standard streams: the fd that the child gets (-1 for
// none), the fd that the test reads it from (-1 for none), and a terminal's
// master, held while the child runs, lest the terminal hang up.
struct Stream {
	int child = -1;
	int reader = -1;
	int master = -1;
};

// A pipe as STREAM, with FLAGS (O_DIRECT for packet mode).  Why it cannot
// be made, or "".
std::string
open_pipe(Stream &stream, int flags)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC | flags) != 0)
		return std::string("pipe: ") + std::strerror(errno);
	stream.reader = fds[0];
	stream.child = fds[1];
	return "";
}

// A terminal as STREAM, opened by the child with ACCESS, and raw, so that
// its master reads the bytes that were written, with no carriage return
// put before a newline: the test reads a writable one.  The terminal is
// opened from its master, not by the name that ptsname gives: in a build
// root, /dev/pts may be another instance than the one that /dev/ptmx
// allocates from.  Why it cannot be had, or "".
std::string
open_terminal(Stream &stream, int access)
{
	stream.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (stream.master < 0)
		return std::string("/dev/ptmx: ") + std::strerror(errno);
	if (unlockpt(stream.master) != 0)
		return std::string("unlockpt: ") + std::strerror(errno);
	stream.child =
	    ioctl(stream.master, TIOCGPTPEER, access | O_NOCTTY | O_CLOEXEC);
	if (stream.child < 0)
		return std::string("TIOCGPTPEER: ") + std::strerror(errno);
	struct termios raw;
	if (tcgetattr(stream.child, &raw) != 0)
		return std::string("tcgetattr: ") + std::strerror(errno);
	cfmakeraw(&raw);
	if (tcsetattr(stream.child, TCSANOW, &raw) != 0)
		return std::string("tcsetattr: ") + std::strerror(errno);
	if (access != O_RDONLY) {
		stream.reader = stream.master;
		stream.master = -1;
	}
	return "";
}

// Fill the pipe that FD writes to, so that the next write waits, or fails
// with EAGAIN; the bytes that it wrote.  FD's flags stay as they were.
std::string
fill(int fd)
{
	const int flags = fcntl(fd, F_GETFL);
	fcntl(fd, F_SETFL, flags | O_NONBLOCK);
	std::string written;
	const std::string page(4096, 'f');
	// Whole pages first, then single bytes into what a page left.
	for (size_t size : {page.size(), size_t{1}}) {
		ssize_t n;
		while ((n = write(fd, page.data(), size)) > 0)
			written.append(page, 0, static_cast<size_t>(n));
	}
	fcntl(fd, F_SETFL, flags);
	return written;
}

// Wait until the process PID waits in a system call on its fd 1, as
// /proc/PID/syscall shows it (the call's number, then its arguments, the
// first one the fd), or until it ended (ENDED, its pidfd, is readable) or
// DEADLINE came.  Why it cannot tell, or "".
std::string
wait_until_blocked(pid_t pid, int ended, Clock::time_point deadline)
{
	const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
	while (ms_until(deadline) > 0) {
		FILE *f = std::fopen(path.c_str(), "r");
		if (f == nullptr)
			return path + ": " + std::strerror(errno);
		char call[32] = "", fd[32] = "";
		const int fields = std::fscanf(f, "%31s %31s", call, fd);
		std::fclose(f);
		if (fields == 2 && std::strcmp(fd, "0x1") == 0)
			return "";
		struct pollfd done = {ended, POLLIN, 0};
		if (poll(&done, 1, 1) > 0)
			return "";
	}
	return "";
}

// What runs: a file, found in PATH where the name has no slash (an
// emulator's, say), and the argument vector that it gets (empty: none at
// all, not even argv[0]).
struct Exec {
	std::string path;
	std::vector<std::string> argv;
};

// PATH, built for PROGRAM's processor, with ARGV: run by itself, or by the
// program's emulator, which gives it an argv[0] of its own.
Exec
on_processor(const Program &program, const char *path,
    const std::vector<std::string> &argv)
{
	if (program.emulator.empty())
		return {path, argv};
	Exec exec = {program.emulator[0], program.emulator};
	exec.argv.emplace_back(path);
	if (!argv.empty())
		exec.argv.insert(exec.argv.end(), argv.begin() + 1, argv.end());
	return exec;
}

// In the child: make the terminal on fd 1 the controlling terminal of a
// new session, whose process group is then its foreground one, and run the
// program in a child of its own, so that the program is in that group but
// is not its leader.  This process ends as the program did; where the
// program was stopped instead, it is killed, and this says so.
[[noreturn]] void
exec_in_foreground(const Exec &exec, char *const argv[], char *const env[])
{
	if (setsid() < 0 || ioctl(STDOUT_FILENO, TIOCSCTTY, 0) != 0) {
		std::perror("tickrate_test: the terminal");
		_exit(127);
	}
	const pid_t pid = fork();
	if (pid == 0) {
		execvpe(exec.path.c_str(), argv, env);
		_exit(127);
	}
	int status;
	while (waitpid(pid, &status, WUNTRACED) < 0)
		if (errno != EINTR)
			_exit(127);
	if (WIFSTOPPED(status)) {
		std::fprintf(stderr,
		    "tickrate_test: the program was stopped by signal %d\n",
		    WSTOPSIG(status));
		kill(pid, SIGKILL);
		_exit(126);
	}
	if (WIFSIGNALED(status)) {
		signal(WTERMSIG(status), SIG_DFL);
		raise(WTERMSIG(status));
	}
	_exit(WEXITSTATUS(status));
}

// Run EXEC with ENV, started as START says, and killed if it outlives
// time_limit.  What a file as stdout holds at the end is read back as the
// output.
Result
run(const Exec &exec, const std::vector<std::string> &env,
    const Start &start = {})
{
	const Stdout mode = start.stdout_to;
	std::vector<char *> cargv;
	for (const auto &a : exec.argv)
		cargv.push_back(const_cast<char *>(a.c_str()));
	cargv.push_back(nullptr);
	std::vector<char *> cenv;
	for (const auto &e : env)
		cenv.push_back(const_cast<char *>(e.c_str()));
	cenv.push_back(nullptr);

	Result r;
	const int in = start.stdin_fd >= 0
	                   ? start.stdin_fd
	                   : open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (in < 0) {
		ADD_FAILURE() << "/dev/null: " << std::strerror(errno);
		return r;
	}
	Stream out, err;
	std::string set_up; // what failed, or why it cannot be had
	const bool to_file =
	    mode == Stdout::file || mode == Stdout::file_with_text ||
	    mode == Stdout::appended || mode == Stdout::over_limit ||
	    mode == Stdout::over_limit_nosig;
	std::string filler; // what the test wrote to a full pipe
	switch (mode) {
	case Stdout::pipe:
	case Stdout::broken:
	case Stdout::broken_nosig:
	case Stdout::full_pipe:
	case Stdout::full_pipe_nonblocking:
		set_up += open_pipe(out, 0);
		break;
	case Stdout::packet:
		set_up += open_pipe(out, O_DIRECT);
		break;
	case Stdout::full:
		out.child = open("/dev/full", O_WRONLY | O_CLOEXEC);
		break;
	case Stdout::readonly:
		out.child = open("/dev/null", O_RDONLY | O_CLOEXEC);
		break;
	case Stdout::tty:
	case Stdout::tty_tostop:
		r.skipped = open_terminal(out, O_RDWR);
		break;
	case Stdout::tty_readonly:
		r.skipped = open_terminal(out, O_RDONLY);
		break;
	case Stdout::file:
	case Stdout::file_with_text:
	case Stdout::appended:
	case Stdout::over_limit:
	case Stdout::over_limit_nosig:
		// The test holds the same open file description as the child,
		// and so sees what the child leaves changed in it.
		out.child = temporary_file();
		if (out.child >= 0 && !callers_text(mode).empty()) {
			const std::string_view text = callers_text(mode);
			if (write(out.child, text.data(), text.size()) !=
			    static_cast<ssize_t>(text.size()))
				set_up = std::string("write: ") +
				         std::strerror(errno);
			// As the shell opens it for >>, at offset 0.
			if (mode == Stdout::appended) {
				lseek(out.child, 0, SEEK_SET);
				fcntl(out.child, F_SETFL,
				    fcntl(out.child, F_GETFL) | O_APPEND);
			}
		}
		break;
	case Stdout::closed:
		break;
	}
	if (mode != Stdout::closed && out.child < 0 && set_up.empty() &&
	    r.skipped.empty())
		set_up = std::string("stdout: ") + std::strerror(errno);
	// A pipe whose read end is gone before the child starts: the child's
	// first write meets no reader, whatever the timing.
	if (mode == Stdout::broken || mode == Stdout::broken_nosig) {
		close(out.reader);
		out.reader = -1;
	}
	if (mode == Stdout::full_pipe || mode == Stdout::full_pipe_nonblocking)
		filler = fill(out.child);
	if (mode == Stdout::full_pipe_nonblocking)
		fcntl(
		    out.child, F_SETFL, fcntl(out.child, F_GETFL) | O_NONBLOCK);
	if (mode == Stdout::tty_tostop) {
		struct termios t;
		if (tcgetattr(out.child, &t) == 0) {
			t.c_lflag |= TOSTOP;
			tcsetattr(out.child, TCSANOW, &t);
		}
	}
	switch (start.stderr_to) {
	case Stderr::pipe:
		set_up += open_pipe(err, 0);
		break;
	case Stderr::packet:
		set_up += open_pipe(err, O_DIRECT);
		break;
	case Stderr::tty:
		if (r.skipped.empty())
			r.skipped = open_terminal(err, O_RDWR);
		break;
	case Stderr::closed:
		break;
	}
	if (!r.skipped.empty())
		r.skipped = "no pseudo-terminal: " + r.skipped;
	if (!set_up.empty())
		ADD_FAILURE() << set_up;
	const int held[3] = {in, out.child, err.child};
	bool ready = set_up.empty() && r.skipped.empty();
	for (int fd = 0; ready && fd < 3; fd++)
		r.flags_before[fd] =
		    held[fd] >= 0 ? fcntl(held[fd], F_GETFL) : -1;

	pid_t pid = -1;
	if (ready && (pid = fork()) < 0)
		ADD_FAILURE() << "fork: " << std::strerror(errno);
	if (pid == 0) {
		signal(
		    SIGPIPE, mode == Stdout::broken_nosig ? SIG_IGN : SIG_DFL);
		signal(SIGXFSZ,
		    mode == Stdout::over_limit_nosig ? SIG_IGN : SIG_DFL);
		// As any program would get them from an interactive shell,
		// whatever ctest's own caller set: a background job of a
		// script ignores SIGINT, say.
		signal(SIGINT, SIG_DFL);
		signal(SIGTERM, SIG_DFL);
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		if (mode == Stdout::over_limit ||
		    mode == Stdout::over_limit_nosig) {
			// The kernel cuts short or refuses what would pass the
			// limit, and a death by SIGXFSZ leaves no core behind.
			const struct rlimit limit = {start.file_limit,
			    std::max(start.file_limit, start.file_limit_max)};
			const struct rlimit none = {0, 0};
			setrlimit(RLIMIT_FSIZE, &limit);
			setrlimit(RLIMIT_CORE, &none);
		}
		dup2(in, STDIN_FILENO);
		if (out.child >= 0)
			dup2(out.child, STDOUT_FILENO);
		else
			close(STDOUT_FILENO);
		if (err.child >= 0)
			dup2(err.child, STDERR_FILENO);
		else
			close(STDERR_FILENO);
		if (mode == Stdout::tty_tostop)
			exec_in_foreground(exec, cargv.data(), cenv.data());
		execvpe(exec.path.c_str(), cargv.data(), cenv.data());
		_exit(127);
	}

	if (pid > 0) {
		const Clock::time_point deadline = Clock::now() + time_limit;
		// A pidfd, which poll says is readable once the child has
		// ended: by its number, since glibc 2.43's <sys/pidfd.h> gives
		// C++ no declaration that links.
		const int ended =
		    static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
		if (ended < 0)
			ADD_FAILURE() << "pidfd_open: " << std::strerror(errno);
		for (int fd : {out.reader, err.reader})
			if (fd >= 0)
				fcntl(fd, F_SETFL, O_NONBLOCK);
		if (start.signal != 0) {
			// The output is not read until the signal is sent, so
			// that the child still waits when it comes.
			r.skipped = wait_until_blocked(pid, ended, deadline);
			kill(pid, r.skipped.empty() ? start.signal : SIGKILL);
		}
		// Read until the child has ended; then, with the test's own
		// ends of its streams closed, what is left.  A full pipe is
		// not read until then: the room that a read made would let
		// the child's write through.
		int not_yet = -1;
		bool in_time = drain(filler.empty() ? out.reader : not_yet,
		    err.reader, r, deadline, ended);
		int status = 0;
		if (in_time) {
			while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
				continue;
			for (int fd = 0; fd < 3; fd++)
				if (held[fd] >= 0)
					r.flags_after[fd] =
					    fcntl(held[fd], F_GETFL);
			for (int *fd :
			    {&out.child, &err.child, &out.master, &err.master})
				if (*fd >= 0 &&
				    !(to_file && fd == &out.child)) {
					close(*fd);
					*fd = -1;
				}
			in_time = drain(out.reader, err.reader, r, deadline);
		}
		if (!in_time) {
			ADD_FAILURE()
			    << exec.path << " still ran after "
			    << time_limit.count()
			    << " s, and was killed: does it wait for input?";
			kill(pid, SIGKILL);
			while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
				continue;
		}
		if (ended >= 0)
			close(ended);
		r.ending = WIFEXITED(status) ? exited(WEXITSTATUS(status))
		                             : killed_by(WTERMSIG(status));
	}

	if (to_file && out.child >= 0) {
		char buf[4096];
		ssize_t n;
		while ((n = pread(out.child, buf, sizeof buf,
		            static_cast<off_t>(r.out.size()))) > 0)
			r.out.append(buf, static_cast<size_t>(n));
	}
	if (!filler.empty()) {
		if (r.out.compare(0, filler.size(), filler) != 0)
			ADD_FAILURE() << "what the test wrote to the full pipe "
			                 "came back otherwise";
		r.out.erase(0, filler.size());
	}
	for (int fd : {out.child, out.reader, out.master, err.child, err.reader,
	         err.master})
		if (fd >= 0)
			close(fd);
	if (in != start.stdin_fd)
		close(in);
	return r;
}

// The environment that makes PROGRAM see FAKE as the tick rate; an empty
// environment when FAKE is null, so that the real sysconf answers.  The
// loader splits LD_PRELOAD at spaces, which a path may hold, so it names
// the libraries alone, and the loader finds them in LD_LIBRARY_PATH.
// With NEEDED_CALLS, the library that holds the program to the calls that
// it needs is preloaded too.
std::vector<std::string>
fake_env(const Program &program, const char *fake, bool needed_calls = false)
{
	std::vector<std::string> libraries;
	if (fake != nullptr)
		libraries.emplace_back(program.fake_sysconf);
	if (needed_calls)
		libraries.emplace_back(program.needed_calls);
	if (libraries.empty())
		return {};
	std::string dirs, names;
	for (const std::string &library : libraries) {
		const size_t slash = library.rfind('/');
		dirs += (dirs.empty() ? "" : ":") + library.substr(0, slash);
		names += (names.empty() ? "" : " ") + library.substr(slash + 1);
	}
	std::vector<std::string> env = {
	    "LD_LIBRARY_PATH=" + dirs, "LD_PRELOAD=" + names};
	if (fake != nullptr)
		env.push_back(std::string("TICKRATE_FAKE_CLK_TCK=") + fake);
	return env;
}

// Run PROGRAM as its own name, seeing FAKE as the tick rate, started as
// START says, and with the call that FAULT names made to fail, if any.
// ENV is added to the environment.  Where the rate is faked, the fake
// counts its queries too.  With NEEDED_CALLS, the program may make only
// the system calls that its job needs.
Result
run_program(const Program &program, const char *fake = nullptr,
    const Start &start = {}, Fault fault = {},
    const std::vector<std::string> &env = {}, bool needed_calls = false)
{
	std::vector<std::string> full_env =
	    fake_env(program, fake, needed_calls);
	full_env.insert(full_env.end(), env.begin(), env.end());
	// The fake writes a byte for each query to a pipe that the child
	// inherits (a file would meet the rows' limit on file size), and the
	// test counts them once the child has ended.
	int queries[2] = {-1, -1};
	if (fake != nullptr) {
		if (pipe2(queries, O_CLOEXEC) != 0) {
			ADD_FAILURE() << "pipe: " << std::strerror(errno);
			return {};
		}
		const int inherited = dup(queries[1]);
		close(queries[1]);
		queries[1] = inherited;
		if (inherited < 0) {
			ADD_FAILURE() << "dup: " << std::strerror(errno);
			close(queries[0]);
			return {};
		}
		full_env.push_back(
		    "TICKRATE_FAKE_QUERIES_FD=" + std::to_string(inherited));
	}
	Result r =
	    run(fault.syscall == nullptr
	            ? on_processor(program, program.path, {program.name})
	            : on_processor(program, program.fail_syscall,
	                  {"fail_syscall", fault.syscall,
	                      std::to_string(fault.error), program.path}),
	        full_env, start);
	// The launcher, or the library, says so where no filter can be had.
	if (r.ending == exited(77) &&
	    (r.err.rfind("fail_syscall: ", 0) == 0 ||
	        r.err.rfind("needed_calls: ", 0) == 0))
		r.skipped = r.err.substr(0, r.err.find('\n'));
	// Where stderr is closed, the library cannot say it: a plain run
	// with it asks.
	if (needed_calls && start.stderr_to == Stderr::closed &&
	    r.ending == exited(77) && r.skipped.empty()) {
		const Result asked =
		    run_program(program, fake, {}, {}, env, needed_calls);
		r.skipped = asked.skipped;
	}
	if (fake != nullptr) {
		close(queries[1]);
		r.queries = 0;
		char buf[64];
		ssize_t n;
		while ((n = read(queries[0], buf, sizeof buf)) > 0 ||
		       (n < 0 && errno == EINTR))
			r.queries += n > 0 ? n : 0;
		close(queries[0]);
	}
	return r;
}

std::string
program_name(const testing::TestParamInfo<Program> &info)
{
	return info.param.name;
}
// What the program writes for one answer of sysconf.
struct Text {
	const char *name;
	const char *fake; // the answer
	std::string_view out;
};

void
PrintTo(const Text &text, std::ostream *os)
{
	*os << text.name;
}

// The two kinds of text: a rate, and the failure, with no newline.
const Text texts[] = {
    {"usual", "100", "ticks: 100\n"},
    {"failed", "-1", "Error retrieve clock tick count"},
};

// Answers that make no sense as rates are still answers, printed as is.
const Text odd_rates[] = {
    {"zero", "0", "ticks: 0\n"},
    {"minus_two", "-2", "ticks: -2\n"},
};

// The extremes of each build's long, printed with all their digits; in a
// 64-bit one, the widest 32-bit value and its neighbours too, which a
// program that narrowed the value, or took its low 32 bits for -1, would
// print otherwise.
const Text widths64[] = {
    {"uint32_max_less_1", "4294967294", "ticks: 4294967294\n"},
    {"uint32_max", "4294967295", "ticks: 4294967295\n"},
    {"above_32_bits", "4294967296", "ticks: 4294967296\n"},
    {"long_max", "9223372036854775807", "ticks: 9223372036854775807\n"},
    {"long_min", "-9223372036854775808", "ticks: -9223372036854775808\n"},
};
const Text widths32[] = {
    {"long_max", "2147483647", "ticks: 2147483647\n"},
    {"long_min", "-2147483648", "ticks: -2147483648\n"},
};

class Rates : public testing::TestWithParam<std::tuple<Program, Text>>
{
};

TEST_P(Rates, ArePrintedAsTheyAre)
{
	const Program &program = std::get<0>(GetParam());
	const Text &text = std::get<1>(GetParam());
	const Result r = run_program(program, text.fake);
	EXPECT_EQ(r.out, text.out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
	EXPECT_EQ(r.queries, 1) << "queries of sysconf(_SC_CLK_TCK)";
}

// The name of a case that runs a program with one named row of a table.
template <typename Row>
std::string
program_row_name(const testing::TestParamInfo<std::tuple<Program, Row>> &info)
{
	return std::string(std::get<0>(info.param).name) + "_" +
	       std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Odd, Rates,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(odd_rates)),
    program_row_name<Text>);
INSTANTIATE_TEST_SUITE_P(Widest, Rates,
    testing::Combine(testing::ValuesIn(programs_of_class(ELFCLASS64)),
        testing::ValuesIn(widths64)),
    program_row_name<Text>);
INSTANTIATE_TEST_SUITE_P(Widest32, Rates,
    testing::Combine(testing::ValuesIn(programs_of_class(ELFCLASS32)),
        testing::ValuesIn(widths32)),
    program_row_name<Text>);

// How much of a text arrives: all of it, none (0), or its first N bytes.
constexpr size_t all = std::string_view::npos;

// Where a text goes, and how that ends.
struct Sink {
	const char *name;
	Start start;
	Fault fault;
	size_t delivered;   // how much of the text arrives
	const char *reason; // of the write error; nullptr: stderr stays empty
	Ending ending;
};

void
PrintTo(const Sink &sink, std::ostream *os)
{
	*os << sink.name;
}

const Sink sinks[] = {
    // The text, exactly, and nothing else, on a terminal too: nothing is
    // added for it, whether printf or the close writes the text.
    {"pipe", {Stdout::pipe}, {}, all, nullptr, exited(0)},
    {"tty_read_write", {Stdout::tty}, {}, all, nullptr, exited(0)},
    // The text leaves in one write: runs that share a pipe, as a
    // monitoring agent's may, then never mix their lines.  A pipe in packet
    // mode returns one write for each read, and so counts them.
    {"packet_pipe", {Stdout::packet}, {}, all, nullptr, exited(0)},
    // What the caller opened its files with, and what a file held, are
    // the caller's: a flag such as O_NONBLOCK left on stdin or stdout
    // would go on to the next program that shares it, and a program that
    // rewound or emptied its stdout would lose the caller's text.
    {"file", {Stdout::file}, {}, all, nullptr, exited(0)},
    {"file_with_text", {Stdout::file_with_text}, {}, all, nullptr, exited(0)},
    {"appended", {Stdout::appended}, {}, all, nullptr, exited(0)},
    // In the foreground of a terminal with tostop, a program that moved
    // to a process group of its own would be stopped by SIGTTOU.
    {"tty_tostop", {Stdout::tty_tostop}, {}, all, nullptr, exited(0)},
    // Standard error is for a diagnostic alone: closed, or a terminal, it
    // changes nothing and gets nothing when all goes well.
    {"stderr_closed", {Stdout::pipe, 0, 0, Stderr::closed}, {}, all, nullptr,
        exited(0)},
    {"stderr_tty", {Stdout::pipe, 0, 0, Stderr::tty}, {}, all, nullptr,
        exited(0)},
    // Output that cannot be written is reported, whichever text it was.
    {"full", {Stdout::full}, {}, 0, "No space left on device", exited(1)},
    {"closed", {Stdout::closed}, {}, 0, "Bad file descriptor", exited(1)},
    {"broken_pipe_nosig", {Stdout::broken_nosig}, {}, 0, "Broken pipe",
        exited(1)},
    // The diagnostic leaves in one write too, for runs that share a log.
    {"full_diagnostic_packet", {Stdout::full, 0, 0, Stderr::packet}, {}, 0,
        "No space left on device", exited(1)},
    // A full pipe that the caller made non-blocking refuses the write: the
    // text is lost, and that is reported like any other failure.
    {"full_pipe_nonblocking", {Stdout::full_pipe_nonblocking}, {}, 0,
        "Resource temporarily unavailable", exited(1)},
    // On a terminal the usual line is written by printf itself, and the
    // failure's text, which has no newline, by the close.
    {"tty", {Stdout::tty_readonly}, {}, 0, "Bad file descriptor", exited(1)},
    // Elsewhere the close writes either text, as "tickrate 1</dev/null"
    // would.
    {"readonly", {Stdout::readonly}, {}, 0, "Bad file descriptor", exited(1)},
    // The kernel refuses the write, as a failing disk or a full quota
    // would.
    {"write_eio", {Stdout::pipe}, {"write", EIO}, 0, "Input/output error",
        exited(1)},
    {"write_edquot", {Stdout::pipe}, {"write", EDQUOT}, 0,
        "Disk quota exceeded", exited(1)},
    {"write_efbig", {Stdout::pipe}, {"write", EFBIG}, 0, "File too large",
        exited(1)},
    // Some file systems (NFS, FUSE) tell of a lost write only at close:
    // the text got out here, but the failure is still reported.
    {"close_edquot", {Stdout::pipe}, {"close", EDQUOT}, all,
        "Disk quota exceeded", exited(1)},
    {"close_eio", {Stdout::pipe}, {"close", EIO}, all, "Input/output error",
        exited(1)},
    {"close_enospc", {Stdout::pipe}, {"close", ENOSPC}, all,
        "No space left on device", exited(1)},
    // A file-size limit (RLIMIT_FSIZE) that the text would pass, and one
    // that it passes after 3 bytes: the kernel writes those, a short write
    // that is no error, and refuses the rest when stdio writes again.
    {"over_limit_nosig", {Stdout::over_limit_nosig}, {}, 0, "File too large",
        exited(1)},
    {"over_limit_3_nosig", {Stdout::over_limit_nosig, 3}, {}, 3,
        "File too large", exited(1)},
    // No signal is caught: SIGPIPE and SIGXFSZ end the program, as they
    // end any tool.
    {"broken_pipe", {Stdout::broken}, {}, 0, nullptr, killed_by(SIGPIPE)},
    {"over_limit", {Stdout::over_limit}, {}, 0, nullptr, killed_by(SIGXFSZ)},
    {"over_limit_3", {Stdout::over_limit, 3}, {}, 3, nullptr,
        killed_by(SIGXFSZ)},
    // The soft limit is the caller's limit, however high the hard one.
    {"over_soft_limit_3", {Stdout::over_limit, 3, RLIM_INFINITY}, {}, 3,
        nullptr, killed_by(SIGXFSZ)},
    // And while it waits to write to a full pipe, SIGINT and SIGTERM end
    // it as they end any program.
    {"full_pipe_sigint", {Stdout::full_pipe, 0, 0, Stderr::pipe, SIGINT}, {}, 0,
        nullptr, killed_by(SIGINT)},
    {"full_pipe_sigterm", {Stdout::full_pipe, 0, 0, Stderr::pipe, SIGTERM}, {},
        0, nullptr, killed_by(SIGTERM)},
};

// The text, in the sink, ends as the sink's row says; with NEEDED_CALLS,
// the program may make only the system calls that its job needs.
void
expect_ending(const Program &program, const Text &text, const Sink &sink,
    bool needed_calls)
{
	const Result r = run_program(
	    program, text.fake, sink.start, sink.fault, {}, needed_calls);
	if (!r.skipped.empty())
		GTEST_SKIP() << r.skipped;
	EXPECT_EQ(r.out, std::string(callers_text(sink.start.stdout_to)) +
	                     std::string(text.out.substr(0, sink.delivered)));
	EXPECT_EQ(r.err, sink.reason == nullptr
	                     ? ""
	                     : std::string(program.name) +
	                           ": write error: " + sink.reason + "\n");
	EXPECT_EQ(r.ending, sink.ending);
	EXPECT_EQ(r.queries, 1) << "queries of sysconf(_SC_CLK_TCK)";
	const char *const streams[] = {"stdin", "stdout", "stderr"};
	for (int fd = 0; fd < 3; fd++)
		EXPECT_EQ(r.flags_after[fd], r.flags_before[fd])
		    << "the file status flags of " << streams[fd]
		    << ", in octal: " << std::oct << r.flags_after[fd]
		    << " after the run, " << r.flags_before[fd] << " before";
	if (sink.start.stdout_to == Stdout::packet) {
		EXPECT_EQ(r.out_reads, 1) << "writes of the text";
	}
	if (sink.start.stderr_to == Stderr::packet) {
		EXPECT_EQ(r.err_reads, 1) << "writes of the diagnostic";
	}
}

std::string
sink_row_name(
    const testing::TestParamInfo<std::tuple<Program, Text, Sink>> &info)
{
	return std::string(std::get<0>(info.param).name) + "_" +
	       std::get<1>(info.param).name + "_to_" +
	       std::get<2>(info.param).name;
}

class Output : public testing::TestWithParam<std::tuple<Program, Text, Sink>>
{
};

TEST_P(Output, Ends)
{
	expect_ending(std::get<0>(GetParam()), std::get<1>(GetParam()),
	    std::get<2>(GetParam()), false);
}

INSTANTIATE_TEST_SUITE_P(, Output,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(texts),
        testing::ValuesIn(sinks)),
    sink_row_name);

// The sinks where no launcher stands between the test and the program: a
// filter of the program's calls would hold the launcher to them too.
std::vector<Sink>
sinks_without_a_fault()
{
	std::vector<Sink> found;
	for (const Sink &sink : sinks)
		if (sink.fault.syscall == nullptr)
			found.push_back(sink);
	return found;
}

class SystemCalls
    : public testing::TestWithParam<std::tuple<Program, Text, Sink>>
{
};

// Once the C library has started, the program makes only the calls that
// printing the text or reporting its failure needs, on every path: a pause
// before a retry, a flush to disk, a file read under /proc or a change of
// folder would each be trapped, and named.
TEST_P(SystemCalls, AreThoseThatTheJobNeeds)
{
	expect_ending(std::get<0>(GetParam()), std::get<1>(GetParam()),
	    std::get<2>(GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(, SystemCalls,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(texts),
        testing::ValuesIn(sinks_without_a_fault())),
    sink_row_name);

// Variables that a careless program might take the rate from, or that
// might change how it writes: rates other than any text's, a locale that
// writes numbers otherwise and one that does not exist, and a terminal.
struct Variables {
	const char *name;
	std::vector<std::string> env;
};

void
PrintTo(const Variables &variables, std::ostream *os)
{
	*os << variables.name;
}

const Variables variables[] = {
    {"HZ", {"HZ=1000"}},
    {"CLK_TCK", {"CLK_TCK=1000"}},
    {"USER_HZ", {"USER_HZ=1000"}},
    {"LC_ALL", {"LC_ALL=de_DE.UTF-8"}},
    {"LANG", {"LANG=de_DE.UTF-8"}},
    {"LC_NUMERIC", {"LC_NUMERIC=de_DE.UTF-8"}},
    {"no_such_locale", {"LC_ALL=xx_XX.UTF-8", "LANG=xx_XX"}},
    {"POSIXLY_CORRECT", {"POSIXLY_CORRECT=1"}},
    {"TERM", {"TERM=xterm-256color"}},
    {"COLUMNS", {"COLUMNS=5"}},
};

class Environment
    : public testing::TestWithParam<std::tuple<Program, Text, Variables>>
{
};

// The text is byte for byte that of an environment without the variables.
// Both texts are tried, since a program might look at a variable only when
// sysconf fails.
TEST_P(Environment, IsIgnored)
{
	const Program &program = std::get<0>(GetParam());
	const Text &text = std::get<1>(GetParam());
	const Variables &variables = std::get<2>(GetParam());
	const Result r = run_program(program, text.fake, {}, {}, variables.env);
	EXPECT_EQ(r.out, text.out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
}

INSTANTIATE_TEST_SUITE_P(, Environment,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(texts),
        testing::ValuesIn(variables)),
    [](const testing::TestParamInfo<Environment::ParamType> &info) {
	    return std::string(std::get<0>(info.param).name) + "_" +
	           std::get<1>(info.param).name + "_" +
	           std::get<2>(info.param).name;
    });

// Locales that the tests make work where the machine has none but C,
// C.UTF-8 and POSIX, as a build root or a minimal testbed has: the build
// makes de_DE.UTF-8, which groups thousands with a dot, in a folder of its
// own, which LOCPATH names.  A diagnostic in German needs glibc's
// catalogue as well, which libc-l10n installs.
struct Locale {
	const char *name;
	std::vector<std::string> env;
	Stdout stdout_to; // a pipe, for the rate, or /dev/full, for the error
	// Where some C libraries leave the setting unheeded, which: there, when
	// even the careless control prints as in C, the row is skipped.  Null
	// where the control must change, as it would not for a locale that
	// did not load.
	const char *unheeded_by = nullptr;
};

void
PrintTo(const Locale &locale, std::ostream *os)
{
	*os << locale.name;
}

const char german_catalogue[] = "/usr/share/locale/de/LC_MESSAGES/libc.mo";

const Locale locales[] = {
    {"LC_ALL", {"LC_ALL=de_DE.UTF-8"}, Stdout::pipe},
    {"LANG", {"LANG=de_DE.UTF-8"}, Stdout::pipe},
    {"LC_NUMERIC", {"LC_NUMERIC=de_DE.UTF-8"}, Stdout::pipe},
    {"LC_ALL_error", {"LC_ALL=de_DE.UTF-8"}, Stdout::full},
    {"LC_MESSAGES_error", {"LC_MESSAGES=de_DE.UTF-8"}, Stdout::full},
    // LANGUAGE picks the messages' language in any locale but C itself;
    // glibc 2.36 heeds it in C.UTF-8 too, and 2.41 does not.
    {"LANGUAGE_error", {"LC_ALL=C.UTF-8", "LANGUAGE=de"}, Stdout::full,
        "this C library's C.UTF-8, as glibc 2.41's"},
    {"LANGUAGE_en_error", {"LC_ALL=en_US.UTF-8", "LANGUAGE=de"}, Stdout::full},
};

class Locales : public testing::TestWithParam<std::tuple<Program, Locale>>
{
};

// A rate with four digits, and a write error, print in the locale what
// they print in C.  The careless control first shows that the locale
// changes what a program that reads it prints, so that no row passes for
// a locale that did not load.
TEST_P(Locales, AreIgnored)
{
	const Program &program = std::get<0>(GetParam());
	const Locale &locale = std::get<1>(GetParam());
	const bool error = locale.stdout_to == Stdout::full;
	if (error && access(german_catalogue, R_OK) != 0)
		GTEST_SKIP() << german_catalogue
		             << " (from libc-l10n): " << std::strerror(errno)
		             << ", so no diagnostic can be translated";
	std::vector<std::string> env = locale.env;
	env.emplace_back("LOCPATH=" TEST_LOCPATH);
	Program careless = program;
	careless.name = "careless";
	careless.path = program.careless;
	const Result in_c = run_program(careless, "1000", {locale.stdout_to},
	    {}, {"LOCPATH=" TEST_LOCPATH});
	const Result control =
	    run_program(careless, "1000", {locale.stdout_to}, {}, env);
	ASSERT_EQ(in_c.out, error ? "" : "ticks: 1000\n");
	const bool changed = (error ? control.err : control.out) !=
	                     (error ? in_c.err : in_c.out);
	if (!changed && locale.unheeded_by != nullptr)
		GTEST_SKIP() << "unheeded by " << locale.unheeded_by
		             << ": even a careless program prints as in C";
	ASSERT_TRUE(changed)
	    << "the locale changed nothing, even for a careless program";

	const Result r =
	    run_program(program, "1000", {locale.stdout_to}, {}, env);
	EXPECT_EQ(r.out, error ? "" : "ticks: 1000\n");
	EXPECT_EQ(r.err, error ? std::string(program.name) +
	                             ": write error: No space left on device\n"
	                       : "");
	EXPECT_EQ(r.ending, exited(error ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(, Locales,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(locales)),
    program_row_name<Locale>);

class StandardInput : public testing::TestWithParam<std::tuple<Program, Text>>
{
};

// Standard input is not the program's to read: in a script such as
// "tickrate; read line", what the pipe holds is still there for the next
// command.
TEST_P(StandardInput, IsLeftUnread)
{
	const Program &program = std::get<0>(GetParam());
	const Text &text = std::get<1>(GetParam());
	const std::string data = "a\nb\n";
	int in[2];
	ASSERT_EQ(pipe2(in, O_CLOEXEC), 0) << std::strerror(errno);
	const ssize_t put = write(in[1], data.data(), data.size());
	close(in[1]);
	ASSERT_EQ(put, static_cast<ssize_t>(data.size()));
	Start start;
	start.stdin_fd = in[0];
	const Result r = run_program(program, text.fake, start);
	std::string left;
	char buf[64];
	ssize_t n;
	while ((n = read(in[0], buf, sizeof buf)) > 0)
		left.append(buf, static_cast<size_t>(n));
	close(in[0]);
	EXPECT_EQ(left, data);
	EXPECT_EQ(r.out, text.out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
}

INSTANTIATE_TEST_SUITE_P(, StandardInput,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(texts)),
    program_row_name<Text>);

class EachProgram : public testing::TestWithParam<Program>
{
};

INSTANTIATE_TEST_SUITE_P(
    , EachProgram, testing::ValuesIn(programs), program_name);

// Unfaked, the line carries the rate that the kernel hands every process.
TEST_P(EachProgram, ReportsTheKernelsRate)
{
	const unsigned long hz = getauxval(AT_CLKTCK);
	ASSERT_NE(hz, 0UL) << "the kernel passed no AT_CLKTCK";
	const Result r = run_program(GetParam());
	EXPECT_EQ(r.out, "ticks: " + std::to_string(hz) + "\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
}

std::vector<std::string>
many_arguments()
{
	std::vector<std::string> argv(10000, "--help");
	argv[0] = "tickrate";
	return argv;
}

struct Argv {
	const char *name;
	std::vector<std::string> argv;
};

const Argv odd_argvs[] = {
    {"help", {"tickrate", "--help"}},
    {"h", {"tickrate", "-h"}},
    {"double_dash", {"tickrate", "--"}},
    {"v", {"tickrate", "-v"}},
    {"V", {"tickrate", "-V"}},
    {"version", {"tickrate", "--version"}},
    {"empty", {"tickrate", ""}},
    {"not_utf8", {"tickrate", "\xff\xfe\xc3(", "\x80"}},
    {"format", {"tickrate", "%s%n", "%lld%n%n%n"}},
    {"many", many_arguments()},
    {"empty_argv0", {""}},
    // execve with argv = {NULL}; Linux then passes {""}.
    {"no_argv", {}},
};

void
PrintTo(const Argv &argv, std::ostream *os)
{
	*os << argv.name;
}

class Arguments : public testing::TestWithParam<std::tuple<Program, Argv>>
{
};

// Arguments are ignored: whatever they are, the bytes and status are those
// of a plain run.
TEST_P(Arguments, AreIgnored)
{
	const Program &program = std::get<0>(GetParam());
	const Argv &argv = std::get<1>(GetParam());
	if (!program.emulator.empty() &&
	    (argv.argv.empty() || argv.argv[0].empty()))
		GTEST_SKIP() << "the emulator gives the program an argv[0] "
		                "of its own";
	const Result plain = run_program(program);
	ASSERT_EQ(plain.ending, exited(0));
	const Result r =
	    run(on_processor(program, program.path, argv.argv), {});
	EXPECT_EQ(r.out, plain.out);
	EXPECT_EQ(r.err, plain.err);
	EXPECT_EQ(r.ending, plain.ending);
}

INSTANTIATE_TEST_SUITE_P(, Arguments,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(odd_argvs)),
    program_row_name<Argv>);

// A diagnostic names the program as it was built, not as it was run.
const Argv odd_argv0s[] = {
    {"x", {"x"}},
    {"empty", {""}},
};

class Diagnostics : public testing::TestWithParam<std::tuple<Program, Argv>>
{
};

TEST_P(Diagnostics, NameTheProgramAsBuilt)
{
	const Program &program = std::get<0>(GetParam());
	const Argv &argv = std::get<1>(GetParam());
	if (!program.emulator.empty())
		GTEST_SKIP() << "the emulator gives the program an argv[0] "
		                "of its own";
	const Result r = run({program.path, argv.argv}, {}, {Stdout::full});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, std::string(program.name) +
	                     ": write error: No space left on device\n");
	EXPECT_EQ(r.ending, exited(1));
}

INSTANTIATE_TEST_SUITE_P(, Diagnostics,
    testing::Combine(
        testing::ValuesIn(programs), testing::ValuesIn(odd_argv0s)),
    program_row_name<Argv>);

// The output of readelf OPTION on PROGRAM.
std::string
readelf(const char *option, const Program &program)
{
	const Result r =
	    run({READELF_PATH, {"readelf", "-W", option, program.path}}, {});
	EXPECT_EQ(r.ending, exited(0)) << r.err;
	return r.out;
}

// Each line of TEXT that contains NEEDLE.
std::vector<std::string>
lines_with(const std::string &text, std::string_view needle)
{
	std::vector<std::string> found;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		const std::string line = text.substr(start, end - start);
		if (line.find(needle) != std::string::npos)
			found.push_back(line);
		start = end + 1;
	}
	return found;
}

// The processor and class of the file, from its own ELF header.
TEST_P(EachProgram, IsBuiltForItsProcessor)
{
	const Program &program = GetParam();
	const Processor *processor = processor_of(program);
	if (processor == nullptr)
		GTEST_SKIP()
		    << "no ELF header is known for " << program.processor;
	ElfStart elf;
	ASSERT_TRUE(read_elf_start(program, elf))
	    << program.path << ": " << std::strerror(errno);
	ASSERT_EQ(std::memcmp(elf.ident, ELFMAG, SELFMAG), 0);
	EXPECT_EQ(elf.ident[EI_CLASS], processor->elf_class);
	EXPECT_EQ(elf.ident[EI_DATA], processor->elf_data);
	EXPECT_EQ(elf.machine, processor->elf_machine);
	// A position-independent executable is a shared object to the loader.
	EXPECT_EQ(elf.type, ET_DYN);
}

TEST_P(EachProgram, NeedsLibcAlone)
{
	const std::vector<std::string> needed =
	    lines_with(readelf("--dynamic", GetParam()), "(NEEDED)");
	ASSERT_EQ(needed.size(), 1U) << testing::PrintToString(needed);
	EXPECT_NE(needed[0].find("[libc.so.6]"), std::string::npos)
	    << needed[0];
}

// The one constructor is the toolchain's own (frame_dummy): a static object
// of the program's would run more code before main in every process.
TEST_P(EachProgram, HasNoStaticConstructors)
{
	const std::vector<std::string> init = lines_with(
	    readelf("--section-headers", GetParam()), " .init_array ");
	ASSERT_EQ(init.size(), 1U) << testing::PrintToString(init);
	// Name, type, address, offset, size, entry size.
	char name[32], type[32];
	unsigned long address, offset, size, entry;
	ASSERT_EQ(std::sscanf(init[0].c_str() + init[0].find(']') + 1,
	              "%31s %31s %lx %lx %lx %lx", name, type, &address,
	              &offset, &size, &entry),
	    6)
	    << init[0];
	EXPECT_EQ(size, entry) << "more than one constructor: " << init[0];
}

TEST_P(EachProgram, IsHardened)
{
	if (!EXPECT_HARDENED)
		GTEST_SKIP() << "built with TICKRATE_HARDENING off";
	const Program &program = GetParam();
	const std::string dynamic = readelf("--dynamic", program);
	EXPECT_EQ(lines_with(dynamic, "(FLAGS)").size(), 1U) << dynamic;
	EXPECT_EQ(lines_with(dynamic, "BIND_NOW").size(), 1U) << dynamic;
	EXPECT_EQ(lines_with(dynamic, " PIE").size(), 1U) << dynamic;
	const std::string segments = readelf("--segments", program);
	EXPECT_EQ(lines_with(segments, "GNU_RELRO").size(), 1U) << segments;
}

// The names of the dynamic symbols of PROGRAM, imported or its own, less
// their versions.
std::vector<std::string>
dynamic_symbols(const Program &program)
{
	std::vector<std::string> names;
	// Number, value, size, type, binding, visibility, section, name.
	for (const std::string &line :
	    lines_with(readelf("--dyn-syms", program), ": ")) {
		char name[256];
		if (std::sscanf(line.c_str(),
		        "%*s %*s %*s %*s %*s %*s %*s %255s", name) == 1)
			names.emplace_back(name, std::strcspn(name, "@"));
	}
	return names;
}

// Whatever the environment holds, nothing in the program reads it; the
// rows of Environment try the variables that it would most likely read.
TEST_P(EachProgram, ImportsNoGetenvOrEnviron)
{
	const std::vector<std::string> symbols = dynamic_symbols(GetParam());
	// Every program that the C library starts imports this one.
	ASSERT_EQ(
	    std::count(symbols.begin(), symbols.end(), "__libc_start_main"), 1)
	    << testing::PrintToString(symbols);
	for (const char *reader :
	    {"getenv", "secure_getenv", "environ", "__environ"})
		EXPECT_EQ(std::count(symbols.begin(), symbols.end(), reader), 0)
		    << reader << " in " << testing::PrintToString(symbols);
}

TEST_P(EachProgram, IsFortified)
{
	if (!EXPECT_FORTIFIED)
		GTEST_SKIP()
		    << "not fortified, by the flags of this build: glibc "
		       "fortifies optimised code only, and only where "
		       "_FORTIFY_SOURCE asks";
	if (!EXPECT_PRINTF_CHK)
		GTEST_SKIP()
		    << "this compiler does not turn a fortified printf "
		       "into __printf_chk";
	const std::string symbols = readelf("--dyn-syms", GetParam());
	EXPECT_EQ(lines_with(symbols, " __printf_chk@").size(), 1U) << symbols;
	EXPECT_EQ(lines_with(symbols, " printf@").size(), 0U) << symbols;
}

} // namespace
