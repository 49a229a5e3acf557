// Black-box tests: every case runs one of the programs that the build names
// (programs.h says where they are: as the build made them, or in the folder
// that TICKRATE_TEST_PROGRAMS_DIR gives), and checks the exact bytes on
// stdout and stderr and how the process ended.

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
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// A program as the build describes it, with the fixtures that are built for
// its processor.
struct Program {
	const char *name;
	const char *processor;
	const char *path;
	const char *fake_sysconf; // the preload library
	const char *fail_syscall; // the launcher
	const char *careless;     // the control of the locale's cases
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
	Elf32_Half elf_machine;
};

const Processor processors[] = {
    {"x86_64", ELFCLASS64, EM_X86_64},
    {"i386", ELFCLASS32, EM_386},
};

const Processor *
processor_of(const Program &program)
{
	for (const Processor &p : processors)
		if (std::strcmp(p.name, program.processor) == 0)
			return &p;
	return nullptr;
}

// The programs whose long is as wide as ELF_CLASS says.
std::vector<Program>
programs_of_class(unsigned char elf_class)
{
	std::vector<Program> found;
	for (const Program &program : programs) {
		const Processor *p = processor_of(program);
		if (p != nullptr && p->elf_class == elf_class)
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
	tty,          // a terminal in raw mode, which the test reads
	tty_readonly, // a terminal opened read-only: line-buffered, EBADF
	readonly,     // /dev/null opened read-only: fully buffered, EBADF
	file,         // a file, whose status flags the test reads after
	over_limit,   // a file that may grow to Setup::file_limit bytes only,
	              // SIGXFSZ left at its default
	over_limit_nosig, // the same, SIGXFSZ ignored: EFBIG
};

// How a child starts, beyond its arguments and environment.
struct Setup {
	Stdout stdout_to = Stdout::pipe;
	// How far a file as stdout may grow, in bytes.
	rlim_t file_limit = 0;
	// The child's stdin, or -1 for /dev/null: never the terminal that the
	// tests were started from, on which a program that read it would wait.
	int stdin_fd = -1;
};

// A system call on fd 1 that the kernel makes fail, as a file system may.
struct Fault {
	const char *syscall; // write or close; nullptr for none
	int error;
};

struct Result {
	std::string out;
	std::string err;
	int status = -1;   // exit status, or 128 + the signal that ended it
	int out_reads = 0; // how many reads brought the output
	// The file status flags of a file as stdout, before the child starts
	// and after it ended, or -1 where stdout is no file.
	int flags_before = -1;
	int flags_after = -1;
	// How often sysconf(_SC_CLK_TCK) was asked, where it was faked.
	long queries = -1;
};

constexpr int
killed_by(int sig)
{
	return 128 + sig;
}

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

// Read both pipes to their end at once, so that neither can fill up and
// stall the child, and close them.  False if DEADLINE came first.
bool
drain(int out_fd, int err_fd, Result &r, Clock::time_point deadline)
{
	struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
	std::string *sinks[2] = {&r.out, &r.err};
	int open_fds = (out_fd >= 0) + 1;
	bool in_time = true;
	while (open_fds > 0) {
		// Checked before each poll, since a child that writes without
		// end would never let poll time out.
		const int timeout = ms_until(deadline);
		if (timeout == 0) {
			in_time = false;
			break;
		}
		if (poll(fds, 2, timeout) < 0) {
			if (errno == EINTR)
				continue;
			ADD_FAILURE() << "poll: " << std::strerror(errno);
			break;
		}
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			char buf[4096];
			const ssize_t n = read(fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				sinks[i]->append(buf, static_cast<size_t>(n));
				r.out_reads += i == 0;
				continue;
			}
			if (n < 0 && errno == EINTR)
				continue;
			// A terminal's master reads EIO, not 0, once the child
			// has closed its side.
			if (n < 0 && errno != EIO)
				ADD_FAILURE()
				    << "read: " << std::strerror(errno);
			close(fds[i].fd);
			fds[i].fd = -1;
			open_fds--;
		}
	}
	for (const struct pollfd &p : fds)
		if (p.fd >= 0)
			close(p.fd);
	return in_time;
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

// Run PATH with ARGV (an empty vector gives the program no argv at all)
// and ENV, started as SETUP says, and killed if it outlives time_limit.
// What a file as stdout holds at the end is read back as the output.
Result
run(const char *path, const std::vector<std::string> &argv,
    const std::vector<std::string> &env, const Setup &setup = {})
{
	const Stdout mode = setup.stdout_to;
	std::vector<char *> cargv;
	for (const auto &a : argv)
		cargv.push_back(const_cast<char *>(a.c_str()));
	cargv.push_back(nullptr);
	std::vector<char *> cenv;
	for (const auto &e : env)
		cenv.push_back(const_cast<char *>(e.c_str()));
	cenv.push_back(nullptr);

	Result r;
	const int in = setup.stdin_fd >= 0
	                   ? setup.stdin_fd
	                   : open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (in < 0) {
		ADD_FAILURE() << "/dev/null: " << std::strerror(errno);
		return r;
	}
	int err[2];
	if (pipe2(err, O_CLOEXEC) != 0) {
		ADD_FAILURE() << "pipe: " << std::strerror(errno);
		return r;
	}
	// out[1] becomes the child's stdout, out[0] is what the test reads.
	int out[2] = {-1, -1};
	int pty = -1; // held open while the child runs, lest it hang up
	const bool to_file = mode == Stdout::over_limit ||
	                     mode == Stdout::over_limit_nosig ||
	                     mode == Stdout::file;
	switch (mode) {
	case Stdout::pipe:
	case Stdout::packet:
	case Stdout::broken:
	case Stdout::broken_nosig:
		if (pipe2(out, mode == Stdout::packet ? O_CLOEXEC | O_DIRECT
		                                      : O_CLOEXEC) != 0)
			break;
		// A pipe whose read end is gone before the child starts: the
		// child's first write meets no reader, whatever the timing.
		if (mode == Stdout::broken || mode == Stdout::broken_nosig) {
			close(out[0]);
			out[0] = -1;
		}
		break;
	case Stdout::full:
		out[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
		break;
	case Stdout::readonly:
		out[1] = open("/dev/null", O_RDONLY | O_CLOEXEC);
		break;
	case Stdout::tty:
	case Stdout::tty_readonly: {
		// The terminal is opened from its master, not by the name
		// that ptsname gives: in a build root, /dev/pts may be another
		// instance than the one that /dev/ptmx allocates from.
		pty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		if (pty < 0 || unlockpt(pty) != 0)
			break;
		const int access = mode == Stdout::tty ? O_RDWR : O_RDONLY;
		out[1] = ioctl(pty, TIOCGPTPEER, access | O_NOCTTY | O_CLOEXEC);
		if (mode != Stdout::tty || out[1] < 0)
			break;
		// Raw, the terminal hands the master the bytes that were
		// written, with no carriage return put before a newline.
		struct termios raw;
		if (tcgetattr(out[1], &raw) == 0) {
			cfmakeraw(&raw);
			if (tcsetattr(out[1], TCSANOW, &raw) == 0) {
				out[0] = pty;
				pty = -1;
				break;
			}
		}
		close(out[1]);
		out[1] = -1;
		break;
	}
	case Stdout::over_limit:
	case Stdout::over_limit_nosig:
	case Stdout::file:
		// The test holds the same open file description as the child,
		// and so sees what the child leaves changed in it.
		out[1] = temporary_file();
		if (out[1] >= 0)
			r.flags_before = fcntl(out[1], F_GETFL);
		break;
	case Stdout::closed:
		break;
	}
	if (mode != Stdout::closed && out[1] < 0) {
		ADD_FAILURE() << "stdout: " << std::strerror(errno);
		return r;
	}

	const Clock::time_point deadline = Clock::now() + time_limit;
	const pid_t pid = fork();
	if (pid < 0) {
		ADD_FAILURE() << "fork: " << std::strerror(errno);
		return r;
	}
	if (pid == 0) {
		signal(
		    SIGPIPE, mode == Stdout::broken_nosig ? SIG_IGN : SIG_DFL);
		signal(SIGXFSZ,
		    mode == Stdout::over_limit_nosig ? SIG_IGN : SIG_DFL);
		if (to_file && mode != Stdout::file) {
			// The kernel cuts short or refuses what would pass the
			// limit, and a death by SIGXFSZ leaves no core behind.
			const struct rlimit limit = {
			    setup.file_limit, setup.file_limit};
			const struct rlimit none = {0, 0};
			setrlimit(RLIMIT_FSIZE, &limit);
			setrlimit(RLIMIT_CORE, &none);
		}
		dup2(in, STDIN_FILENO);
		dup2(err[1], STDERR_FILENO);
		if (out[1] >= 0)
			dup2(out[1], STDOUT_FILENO);
		else
			close(STDOUT_FILENO);
		execve(path, cargv.data(), cenv.data());
		_exit(127);
	}

	if (in != setup.stdin_fd)
		close(in);
	close(err[1]);
	if (out[1] >= 0 && !to_file)
		close(out[1]);
	const bool drained = drain(out[0], err[0], r, deadline);

	// The child may end a little after its output does, or close its
	// output and carry on.
	int status;
	pid_t ended = 0;
	while (drained && ms_until(deadline) > 0 &&
	       (ended = waitpid(pid, &status, WNOHANG)) == 0)
		poll(nullptr, 0, 1);
	if (ended == 0) {
		ADD_FAILURE()
		    << path << " still ran after " << time_limit.count()
		    << " s, and was killed: does it wait for input?";
		kill(pid, SIGKILL);
	}
	while (ended != pid && (ended = waitpid(pid, &status, 0)) != pid) {
		if (errno != EINTR) {
			ADD_FAILURE() << "waitpid: " << std::strerror(errno);
			return r;
		}
	}
	if (pty >= 0)
		close(pty);
	if (to_file) {
		r.flags_after = fcntl(out[1], F_GETFL);
		char buf[4096];
		ssize_t n;
		while ((n = pread(out[1], buf, sizeof buf,
		            static_cast<off_t>(r.out.size()))) > 0)
			r.out.append(buf, static_cast<size_t>(n));
		close(out[1]);
	}
	r.status = WIFEXITED(status) ? WEXITSTATUS(status)
	                             : killed_by(WTERMSIG(status));
	return r;
}

// The environment that makes PROGRAM see FAKE as the tick rate; an empty
// environment when FAKE is null, so that the real sysconf answers.  The
// loader splits LD_PRELOAD at spaces, which a path may hold, so it names
// the library alone, and the loader finds it in LD_LIBRARY_PATH.
std::vector<std::string>
fake_env(const Program &program, const char *fake)
{
	if (fake == nullptr)
		return {};
	const std::string library = program.fake_sysconf;
	const size_t slash = library.rfind('/');
	return {"LD_LIBRARY_PATH=" + library.substr(0, slash),
	    "LD_PRELOAD=" + library.substr(slash + 1),
	    std::string("TICKRATE_FAKE_CLK_TCK=") + fake};
}

// Run PROGRAM as its own name, seeing FAKE as the tick rate, started as
// SETUP says, and with the call that FAULT names made to fail, if any.
// ENV is added to the environment.  Where the rate is faked, the fake
// counts its queries too.
Result
run_program(const Program &program, const char *fake = nullptr,
    const Setup &setup = {}, Fault fault = {},
    const std::vector<std::string> &env = {})
{
	std::vector<std::string> full_env = fake_env(program, fake);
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
	Result r = fault.syscall == nullptr
	               ? run(program.path, {program.name}, full_env, setup)
	               : run(program.fail_syscall,
	                     {"fail_syscall", fault.syscall,
	                         std::to_string(fault.error), program.path},
	                     full_env, setup);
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

// The extremes of each build's long, printed with all their digits.
const Text widths64[] = {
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
	EXPECT_EQ(r.status, 0);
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
	Setup setup;
	Fault fault;
	size_t delivered;   // how much of the text arrives
	const char *reason; // of the write error; nullptr: stderr stays empty
	int status;
};

void
PrintTo(const Sink &sink, std::ostream *os)
{
	*os << sink.name;
}

const Sink sinks[] = {
    // The text, exactly, and nothing else, on a terminal too: nothing is
    // added for it, whether printf or the close writes the text.
    {"pipe", {Stdout::pipe}, {}, all, nullptr, 0},
    {"tty_read_write", {Stdout::tty}, {}, all, nullptr, 0},
    // The text leaves in one write: runs that share a pipe, as a
    // monitoring agent's may, then never mix their lines.  A pipe in packet
    // mode returns one write for each read, and so counts them.
    {"packet_pipe", {Stdout::packet}, {}, all, nullptr, 0},
    // What the caller opened stdout with is theirs: a flag such as
    // O_NONBLOCK left on it would go on to the next program that shares it.
    {"file", {Stdout::file}, {}, all, nullptr, 0},
    // Output that cannot be written is reported, whichever text it was.
    {"full", {Stdout::full}, {}, 0, "No space left on device", 1},
    {"closed", {Stdout::closed}, {}, 0, "Bad file descriptor", 1},
    {"broken_pipe_nosig", {Stdout::broken_nosig}, {}, 0, "Broken pipe", 1},
    // On a terminal the usual line is written by printf itself, and the
    // failure's text, which has no newline, by the close.
    {"tty", {Stdout::tty_readonly}, {}, 0, "Bad file descriptor", 1},
    // Elsewhere the close writes either text, as "tickrate 1</dev/null"
    // would.
    {"readonly", {Stdout::readonly}, {}, 0, "Bad file descriptor", 1},
    // The kernel refuses the write, as a failing disk or a full quota
    // would.
    {"write_eio", {Stdout::pipe}, {"write", EIO}, 0, "Input/output error", 1},
    {"write_edquot", {Stdout::pipe}, {"write", EDQUOT}, 0,
        "Disk quota exceeded", 1},
    {"write_efbig", {Stdout::pipe}, {"write", EFBIG}, 0, "File too large", 1},
    // Some file systems (NFS, FUSE) tell of a lost write only at close:
    // the text got out here, but the failure is still reported.
    {"close_edquot", {Stdout::pipe}, {"close", EDQUOT}, all,
        "Disk quota exceeded", 1},
    {"close_eio", {Stdout::pipe}, {"close", EIO}, all, "Input/output error", 1},
    {"close_enospc", {Stdout::pipe}, {"close", ENOSPC}, all,
        "No space left on device", 1},
    // A file-size limit (RLIMIT_FSIZE) that the text would pass, and one
    // that it passes after 3 bytes: the kernel writes those, a short write
    // that is no error, and refuses the rest when stdio writes again.
    {"over_limit_nosig", {Stdout::over_limit_nosig}, {}, 0, "File too large",
        1},
    {"over_limit_3_nosig", {Stdout::over_limit_nosig, 3}, {}, 3,
        "File too large", 1},
    // No signal is caught: SIGPIPE and SIGXFSZ end the program, as they
    // end any tool.
    {"broken_pipe", {Stdout::broken}, {}, 0, nullptr, killed_by(SIGPIPE)},
    {"over_limit", {Stdout::over_limit}, {}, 0, nullptr, killed_by(SIGXFSZ)},
    {"over_limit_3", {Stdout::over_limit, 3}, {}, 3, nullptr,
        killed_by(SIGXFSZ)},
};

class Output : public testing::TestWithParam<std::tuple<Program, Text, Sink>>
{
};

// Why no pseudo-terminal can be had here, or "" where one can: a build
// root or a container may have no /dev/ptmx, or no devpts behind it.
std::string
no_pseudo_terminal()
{
	const int pty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (pty < 0)
		return std::string("/dev/ptmx: ") + std::strerror(errno);
	std::string why;
	int peer = -1;
	if (unlockpt(pty) != 0)
		why = std::string("unlockpt: ") + std::strerror(errno);
	else if ((peer = ioctl(
	              pty, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
		why = std::string("TIOCGPTPEER: ") + std::strerror(errno);
	if (peer >= 0)
		close(peer);
	close(pty);
	return why;
}

TEST_P(Output, Ends)
{
	const Program &program = std::get<0>(GetParam());
	const Text &text = std::get<1>(GetParam());
	const Sink &sink = std::get<2>(GetParam());
	const Stdout mode = sink.setup.stdout_to;
	if (mode == Stdout::tty || mode == Stdout::tty_readonly) {
		const std::string why = no_pseudo_terminal();
		if (!why.empty())
			GTEST_SKIP() << "no pseudo-terminal: " << why;
	}
	const Result r =
	    run_program(program, text.fake, sink.setup, sink.fault);
	EXPECT_EQ(r.out, text.out.substr(0, sink.delivered));
	EXPECT_EQ(r.err, sink.reason == nullptr
	                     ? ""
	                     : std::string(program.name) +
	                           ": write error: " + sink.reason + "\n");
	EXPECT_EQ(r.status, sink.status);
	EXPECT_EQ(r.queries, 1) << "queries of sysconf(_SC_CLK_TCK)";
	EXPECT_EQ(r.flags_after, r.flags_before)
	    << "the file status flags of stdout, in octal: " << std::oct
	    << r.flags_after << " after the run, " << r.flags_before
	    << " before";
	if (sink.setup.stdout_to == Stdout::packet) {
		EXPECT_EQ(r.out_reads, 1) << "writes of the text";
	}
}

INSTANTIATE_TEST_SUITE_P(, Output,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(texts),
        testing::ValuesIn(sinks)),
    [](const testing::TestParamInfo<Output::ParamType> &info) {
	    return std::string(std::get<0>(info.param).name) + "_" +
	           std::get<1>(info.param).name + "_to_" +
	           std::get<2>(info.param).name;
    });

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
	std::vector<std::string> env = fake_env(program, text.fake);
	env.insert(env.end(), variables.env.begin(), variables.env.end());
	const Result r = run(program.path, {program.name}, env);
	EXPECT_EQ(r.out, text.out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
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
    // LANGUAGE picks the messages' language in any locale but C itself,
    // C.UTF-8 included.
    {"LANGUAGE_error", {"LC_ALL=C.UTF-8", "LANGUAGE=de"}, Stdout::full},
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
	const Program careless = {"careless", program.processor,
	    program.careless, program.fake_sysconf, program.fail_syscall,
	    program.careless};
	const Result in_c = run_program(careless, "1000", {locale.stdout_to},
	    {}, {"LOCPATH=" TEST_LOCPATH});
	const Result control =
	    run_program(careless, "1000", {locale.stdout_to}, {}, env);
	ASSERT_EQ(in_c.out, error ? "" : "ticks: 1000\n");
	ASSERT_NE(
	    error ? control.err : control.out, error ? in_c.err : in_c.out)
	    << "the locale changed nothing, even for a careless program";

	const Result r =
	    run_program(program, "1000", {locale.stdout_to}, {}, env);
	EXPECT_EQ(r.out, error ? "" : "ticks: 1000\n");
	EXPECT_EQ(r.err, error ? std::string(program.name) +
	                             ": write error: No space left on device\n"
	                       : "");
	EXPECT_EQ(r.status, error ? 1 : 0);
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
	const Result r =
	    run_program(program, text.fake, {Stdout::pipe, 0, in[0]});
	std::string left;
	char buf[64];
	ssize_t n;
	while ((n = read(in[0], buf, sizeof buf)) > 0)
		left.append(buf, static_cast<size_t>(n));
	close(in[0]);
	EXPECT_EQ(left, data);
	EXPECT_EQ(r.out, text.out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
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
	EXPECT_EQ(r.status, 0);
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
	const Result plain = run_program(program);
	ASSERT_EQ(plain.status, 0);
	const Result r = run(program.path, argv.argv, {});
	EXPECT_EQ(r.out, plain.out);
	EXPECT_EQ(r.err, plain.err);
	EXPECT_EQ(r.status, plain.status);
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
	const Result r = run(program.path, argv.argv, {}, {Stdout::full});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, std::string(program.name) +
	                     ": write error: No space left on device\n");
	EXPECT_EQ(r.status, 1);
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
	    run(READELF_PATH, {"readelf", "-W", option, program.path}, {});
	EXPECT_EQ(r.status, 0) << r.err;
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
	unsigned char ident[EI_NIDENT];
	Elf32_Half type_machine[2]; // e_type, e_machine: the same in both
	FILE *f = std::fopen(program.path, "rb");
	ASSERT_NE(f, nullptr) << program.path << ": " << std::strerror(errno);
	const bool complete =
	    std::fread(ident, sizeof ident, 1, f) == 1 &&
	    std::fread(type_machine, sizeof type_machine, 1, f) == 1;
	std::fclose(f);
	ASSERT_TRUE(complete) << program.path << ": short ELF header";
	const Processor *processor = processor_of(program);
	ASSERT_NE(processor, nullptr)
	    << "no ELF header is known for " << program.processor;
	ASSERT_EQ(std::memcmp(ident, ELFMAG, SELFMAG), 0);
	EXPECT_EQ(ident[EI_CLASS], processor->elf_class);
	EXPECT_EQ(ident[EI_DATA], ELFDATA2LSB);
	EXPECT_EQ(type_machine[1], processor->elf_machine);
	// A position-independent executable is a shared object to the loader.
	EXPECT_EQ(type_machine[0], ET_DYN);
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
