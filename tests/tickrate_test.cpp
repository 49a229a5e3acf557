// Black-box tests: every case runs one of the programs that the build names
// (programs.h says where they are: as the build made them, or in the folder
// that TICKRATE_TEST_PROGRAMS_DIR gives), and checks the exact bytes on
// stdout and stderr and how the process ended.  Each table below is a list
// of rows, run for every program with testing::Combine; the comments of
// each row say what it guards.  harness.h runs them.
//
// The fixtures are built for each program's processor, and run through its
// emulator where it has one: fake_sysconf.cpp, preloaded, answers the rate
// and counts the queries; fail_syscall.cpp makes one system call on stdout
// fail; careless.cpp is the control of the locale's rows; needed_calls.cpp,
// preloaded, traps any call that the job does not need; calls.cpp's
// probes, each one of the job's calls, say how this toolchain spells it.
// The loader's rows read each program beside its floor, bench/floor.cpp
// built the same way, and loader_fault.cpp is that floor with a fault that
// they must reject.
//
// What they need of the machine: leave to install a seccomp filter,
// /dev/full, a writable TMPDIR (/tmp where it is unset), and, for a few
// rows, /dev/ptmx with TIOCGPTPEER (Linux 4.13) and /proc/PID/syscall.
// Each skip names its condition, and is taken only where the condition is
// shown: no pseudo-terminal where /dev/ptmx cannot be opened, no German
// catalogue where glibc's (libc-l10n) is absent, a C library that heeds
// no LANGUAGE in C.UTF-8 where even the careless control prints as in C,
// no filter where not even one that allows every call installs (as under
// an emulator), no run where the kernel refuses the program's format and
// tools/processors says that it runs none of its processor's, and a
// processor that a table here or seccomp.h lacks.  Anywhere else, what a
// case cannot set up fails it.  ctest -V shows each reason.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <elf.h>
#include <fcntl.h>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <termios.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "harness.h"

namespace
{

const Program programs[] = {
#include "programs.h"
};

// What a program built for each processor is, by its ELF header: the
// rows of tools/processors, as the build writes them.
struct Processor {
	const char *name;
	unsigned char elf_class;
	unsigned char elf_data; // the byte order
	Elf32_Half elf_machine;
};

const Processor processors[] = {
#include "processors.h"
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

// The kinds of stream that a case may give the program, each one row:
// its name, how the harness opens it, what the caller's side holds before
// the child writes, and what the child sets up for it.  Beside these,
// harness.h's read_pipe: a pipe that the test reads.
const StreamKind packet = {"packet", // each read returns one write
    [](Stream &s) { return open_pipe(s, O_DIRECT); }, "", true};
const StreamKind full = {"full", // every write fails with ENOSPC
    [](Stream &s) { return open_device(s, "/dev/full", O_WRONLY); }};
const StreamKind closed = {"closed", // no fd at all
    [](Stream &) { return std::string(); }, "", false, nullptr, true};
// A pipe with no reader, SIGPIPE left at its default, or ignored: EPIPE.
std::string
open_broken_pipe(Stream &s)
{
	const std::string why = open_pipe(s, 0);
	// Gone before the child starts: the child's first write meets no
	// reader, whatever the timing.
	close(s.reader);
	s.reader = -1;
	return why;
}
const StreamKind broken = {"broken", open_broken_pipe};
const StreamKind broken_nosig = {"broken_nosig", open_broken_pipe, "", false,
    [](const Start &) { signal(SIGPIPE, SIG_IGN); }};
// A pipe that is full, so that a write waits.
const StreamKind full_pipe = {"full_pipe", [](Stream &s) {
	                              const std::string why = open_pipe(s, 0);
	                              s.filler = fill(s.child);
	                              return why;
                              }};
// A full pipe that the caller made non-blocking: EAGAIN.
const StreamKind full_pipe_nonblocking = {
    "full_pipe_nonblocking", [](Stream &s) {
	    const std::string why = open_pipe(s, 0);
	    s.filler = fill(s.child);
	    fcntl(s.child, F_SETFL, fcntl(s.child, F_GETFL) | O_NONBLOCK);
	    return why;
    }};
// A terminal in raw mode, which the test reads.
const StreamKind tty = {
    "tty", [](Stream &s) { return open_terminal(s, O_RDWR); }};
// A terminal opened read-only: line-buffered, EBADF.
const StreamKind tty_readonly = {
    "tty_readonly", [](Stream &s) { return open_terminal(s, O_RDONLY); }};
// As tty, the controlling terminal of a session with tostop set, the
// child in its foreground process group but not its leader, as in
// "cat | tickrate".
const StreamKind tty_tostop = {"tty_tostop",
    [](Stream &s) {
	    const std::string why = open_terminal(s, O_RDWR);
	    struct termios t;
	    if (s.child >= 0 && tcgetattr(s.child, &t) == 0) {
		    t.c_lflag |= TOSTOP;
		    tcsetattr(s.child, TCSANOW, &t);
	    }
	    return why;
    },
    "", false, [](const Start &) { become_foreground_job(); }};
// /dev/null opened read-only: fully buffered, EBADF.
const StreamKind readonly = {"readonly",
    [](Stream &s) { return open_device(s, "/dev/null", O_RDONLY); }};
// A new file.
const StreamKind file = {"file", [](Stream &s) { return open_file(s, ""); }};
// A file that holds the caller's line, the offset after it:
// { echo header; tickrate; } >file
const StreamKind file_with_text = {"file_with_text",
    [](Stream &s) { return open_file(s, "header\n"); }, "header\n"};
// A file opened to append, which holds the caller's line: tickrate >>file
const StreamKind appended = {"appended",
    [](Stream &s) {
	    const std::string why = open_file(s, "keep\n");
	    // As the shell opens it for >>, at offset 0.
	    lseek(s.child, 0, SEEK_SET);
	    fcntl(s.child, F_SETFL, fcntl(s.child, F_GETFL) | O_APPEND);
	    return why;
    },
    "keep\n"};
// A file that may grow to Start::file_limit bytes only, SIGXFSZ left at
// its default, or ignored: EFBIG.  The kernel cuts short or refuses what
// would pass the limit, and a death by SIGXFSZ leaves no core behind.
void
limit_file_size(const Start &start)
{
	const struct rlimit limit = {
	    start.file_limit, std::max(start.file_limit, start.file_limit_max)};
	const struct rlimit none = {0, 0};
	setrlimit(RLIMIT_FSIZE, &limit);
	setrlimit(RLIMIT_CORE, &none);
}
const StreamKind over_limit = {"over_limit",
    [](Stream &s) { return open_file(s, ""); }, "", false, limit_file_size};
const StreamKind over_limit_nosig = {"over_limit_nosig",
    [](Stream &s) { return open_file(s, ""); }, "", false,
    [](const Start &start) {
	    limit_file_size(start);
	    signal(SIGXFSZ, SIG_IGN);
    }};

std::string
program_name(const testing::TestParamInfo<Program> &info)
{
	return info.param.name;
}
// What the program writes for ANSWER, sysconf's, in decimal: the report
// line, or, where the answer is -1, the failure's text, with no newline.
// The one place that the cases take either text from.
std::string
expected_text(std::string_view answer)
{
	if (answer == "-1")
		return "Error retrieve clock tick count";
	return "ticks: " + std::string(answer) + "\n";
}
// A failure that compares with that text names where it is made, since a
// changed text is mended there, not where the failure points.
const std::string made_by_expected_text =
    std::string("the expected text is made by expected_text(), in ") + __FILE__;

// One answer of sysconf, which the fake gives, and so one text.
struct Text {
	const char *name;
	const char *fake; // the answer
	std::string out() const
	{
		return expected_text(fake);
	}
};

void
PrintTo(const Text &text, std::ostream *os)
{
	*os << text.name;
}

// The two kinds of text: a rate, and the failure, with no newline.
const Text texts[] = {
    {"usual", "100"},
    {"failed", "-1"},
};

// Answers that make no sense as rates are still answers, printed as is.
const Text odd_rates[] = {
    {"zero", "0"},
    {"minus_two", "-2"},
};

// The extremes of each build's long, printed with all their digits; in a
// 64-bit one, the widest 32-bit value and its neighbours too, which a
// program that narrowed the value, or took its low 32 bits for -1, would
// print otherwise.
const Text widths64[] = {
    {"uint32_max_less_1", "4294967294"},
    {"uint32_max", "4294967295"},
    {"above_32_bits", "4294967296"},
    {"long_max", "9223372036854775807"},
    {"long_min", "-9223372036854775808"},
};
const Text widths32[] = {
    {"long_max", "2147483647"},
    {"long_min", "-2147483648"},
};

class Rates : public testing::TestWithParam<std::tuple<Program, Text>>
{
};

TEST_P(Rates, ArePrintedAsTheyAre)
{
	const Program &program = std::get<0>(GetParam());
	const Text &text = std::get<1>(GetParam());
	const Result r = run_program(program, text.fake);
	if (!r.skipped.empty())
		GTEST_SKIP() << r.skipped;
	EXPECT_EQ(r.out, text.out()) << made_by_expected_text;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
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
	std::string name;
	Start start;
	Fault fault;
	size_t delivered;   // how much of the text arrives
	std::string reason; // of the write error; empty: stderr stays empty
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
    {"pipe", {&read_pipe}, {}, all, "", exited(0)},
    {"tty_read_write", {&tty}, {}, all, "", exited(0)},
    // The text leaves in one write: runs that share a pipe, as a
    // monitoring agent's may, then never mix their lines.  A pipe in packet
    // mode returns one write for each read, and so counts them.
    {"packet_pipe", {&packet}, {}, all, "", exited(0)},
    // What the caller opened its files with, and what a file held, are
    // the caller's: a flag such as O_NONBLOCK left on stdin or stdout
    // would go on to the next program that shares it, and a program that
    // rewound or emptied its stdout would lose the caller's text.
    {"file", {&file}, {}, all, "", exited(0)},
    {"file_with_text", {&file_with_text}, {}, all, "", exited(0)},
    {"appended", {&appended}, {}, all, "", exited(0)},
    // In the foreground of a terminal with tostop, a program that moved
    // to a process group of its own would be stopped by SIGTTOU.
    {"tty_tostop", {&tty_tostop}, {}, all, "", exited(0)},
    // Standard error is for a diagnostic alone: closed, or a terminal, it
    // changes nothing and gets nothing when all goes well.
    {"stderr_closed", {&read_pipe, 0, 0, &closed}, {}, all, "", exited(0)},
    {"stderr_tty", {&read_pipe, 0, 0, &tty}, {}, all, "", exited(0)},
    // Output that cannot be written is reported, whichever text it was.
    {"full", {&full}, {}, 0, "No space left on device", exited(1)},
    {"closed", {&closed}, {}, 0, "Bad file descriptor", exited(1)},
    {"broken_pipe_nosig", {&broken_nosig}, {}, 0, "Broken pipe", exited(1)},
    // The diagnostic leaves in one write too, for runs that share a log.
    {"full_diagnostic_packet", {&full, 0, 0, &packet}, {}, 0,
        "No space left on device", exited(1)},
    // A full pipe that the caller made non-blocking refuses the write: the
    // text is lost, and that is reported like any other failure.
    {"full_pipe_nonblocking", {&full_pipe_nonblocking}, {}, 0,
        "Resource temporarily unavailable", exited(1)},
    // On a terminal the usual line is written by printf itself, and the
    // failure's text, which has no newline, by the close.
    {"tty", {&tty_readonly}, {}, 0, "Bad file descriptor", exited(1)},
    // Elsewhere the close writes either text, as "tickrate 1</dev/null"
    // would.
    {"readonly", {&readonly}, {}, 0, "Bad file descriptor", exited(1)},
    // A file-size limit (RLIMIT_FSIZE) that the text would pass, and one
    // that it passes after 3 bytes: the kernel writes those, a short write
    // that is no error, and refuses the rest when stdio writes again.
    {"over_limit_nosig", {&over_limit_nosig}, {}, 0, "File too large",
        exited(1)},
    {"over_limit_3_nosig", {&over_limit_nosig, 3}, {}, 3, "File too large",
        exited(1)},
    // No signal is caught: SIGPIPE and SIGXFSZ end the program, as they
    // end any tool.
    {"broken_pipe", {&broken}, {}, 0, "", killed_by(SIGPIPE)},
    {"over_limit", {&over_limit}, {}, 0, "", killed_by(SIGXFSZ)},
    {"over_limit_3", {&over_limit, 3}, {}, 3, "", killed_by(SIGXFSZ)},
    // The soft limit is the caller's limit, however high the hard one.
    {"over_soft_limit_3", {&over_limit, 3, RLIM_INFINITY}, {}, 3, "",
        killed_by(SIGXFSZ)},
    // And while it waits to write to a full pipe, SIGINT and SIGTERM end
    // it as they end any program.
    {"full_pipe_sigint", {&full_pipe, 0, 0, &read_pipe, SIGINT}, {}, 0, "",
        killed_by(SIGINT)},
    {"full_pipe_sigterm", {&full_pipe, 0, 0, &read_pipe, SIGTERM}, {}, 0, "",
        killed_by(SIGTERM)},
    // With stderr failing too, nothing can be said: the status alone
    // tells, and it is the same.
    {"full_stderr_full", {&full, 0, 0, &full}, {}, 0, "", exited(1)},
};

// Every error that write(2) and close(2) give on Linux, made by the kernel
// on fd 1.  A text that was not written, or whose close failed, is not
// delivered, and each is reported: EINTR too, since the program catches no
// signal, and a call that ends in it has not delivered the text.  EPIPE
// comes without SIGPIPE here, which the kernel sends only for a real pipe
// without a reader (the broken_pipe rows).  ECONNRESET is what a socket
// as stdout adds, whose peer went away.
const int write_errors[] = {EAGAIN, EBADF, EDESTADDRREQ, EDQUOT, EFAULT, EFBIG,
    EINTR, EINVAL, EIO, ENOSPC, EPERM, EPIPE, ECONNRESET};
// Some file systems (NFS, FUSE) tell of a lost write only at close: the
// text got out here, but the failure is still reported.
const int close_errors[] = {EBADF, EDQUOT, EINTR, EIO, ENOSPC};

// The sinks, and one for each error of each call.
std::vector<Sink>
every_sink()
{
	std::vector<Sink> found(std::begin(sinks), std::end(sinks));
	for (const auto &[call, errors, delivered] :
	    {std::tuple{"write",
	         std::vector<int>(
	             std::begin(write_errors), std::end(write_errors)),
	         size_t{0}},
	        {"close",
	            std::vector<int>(
	                std::begin(close_errors), std::end(close_errors)),
	            all}}) {
		for (int error : errors) {
			std::string name = strerrorname_np(error);
			std::transform(name.begin(), name.end(), name.begin(),
			    [](unsigned char c) { return std::tolower(c); });
			found.push_back({std::string(call) + "_" + name,
			    {&read_pipe}, {call, error}, delivered,
			    std::strerror(error), exited(1)});
		}
	}
	return found;
}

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
	EXPECT_EQ(r.out, std::string(sink.start.stdout_to->callers_text) +
	                     std::string(text.out().substr(0, sink.delivered)))
	    << made_by_expected_text;
	EXPECT_EQ(r.err, sink.reason.empty()
	                     ? ""
	                     : std::string(program.name) +
	                           ": write error: " + sink.reason + "\n");
	EXPECT_EQ(r.ending, sink.ending);
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
	EXPECT_EQ(r.unneeded_calls, "") << "calls that the job does not need";
	EXPECT_EQ(r.queries, 1) << "queries of sysconf(_SC_CLK_TCK)";
	const char *const streams[] = {"stdin", "stdout", "stderr"};
	for (int fd = 0; fd < 3; fd++)
		EXPECT_EQ(r.flags_after[fd], r.flags_before[fd])
		    << "the file status flags of " << streams[fd]
		    << ", in octal: " << std::oct << r.flags_after[fd]
		    << " after the run, " << r.flags_before[fd] << " before";
	if (sink.start.stdout_to->one_read_per_write) {
		EXPECT_EQ(r.out_reads, 1) << "writes of the text";
	}
	if (sink.start.stderr_to->one_read_per_write) {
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
        testing::ValuesIn(every_sink())),
    sink_row_name);

// The sinks where no launcher stands between the test and the program: a
// filter of the program's calls would hold the launcher to them too.
std::vector<Sink>
sinks_without_a_fault()
{
	std::vector<Sink> found;
	for (const Sink &sink : every_sink())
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
// And for every rate of the rates' tables, in every sink: a call made for
// some answers alone, such as a syslog for a rate that makes no sense,
// would pass the two texts.
INSTANTIATE_TEST_SUITE_P(Odd, SystemCalls,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(odd_rates),
        testing::ValuesIn(sinks_without_a_fault())),
    sink_row_name);
INSTANTIATE_TEST_SUITE_P(Widest, SystemCalls,
    testing::Combine(testing::ValuesIn(programs_of_class(ELFCLASS64)),
        testing::ValuesIn(widths64),
        testing::ValuesIn(sinks_without_a_fault())),
    sink_row_name);
INSTANTIATE_TEST_SUITE_P(Widest32, SystemCalls,
    testing::Combine(testing::ValuesIn(programs_of_class(ELFCLASS32)),
        testing::ValuesIn(widths32),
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

// The names that a reader of this program would try, each set to a value
// that would show if it were read: its own name's variants and the
// kernel's, the locale's (with a locale that groups digits and a language
// for the messages), and a login session's.
std::vector<std::string>
large_environment()
{
	return {"TICKRATE=7", "TICKRATE_HZ=7", "TICKRATE_CLK_TCK=7",
	    "TICKRATE_FORMAT=%n", "HZ=7", "CLK_TCK=7", "USER_HZ=7",
	    "CONFIG_HZ=7", "SC_CLK_TCK=7", "LOCPATH=" TEST_LOCPATH,
	    "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8",
	    "LC_MESSAGES=de_DE.UTF-8", "LC_CTYPE=de_DE.UTF-8", "LANGUAGE=de",
	    "HOME=/nonexistent", "USER=%s%n", "LOGNAME=%s%n",
	    "SHELL=/bin/false", "PATH=/nonexistent", "PWD=/nonexistent",
	    "OLDPWD=/nonexistent", "MAIL=/nonexistent", "TERM=dumb",
	    "TZ=XXX-14", "DISPLAY=:99", "XDG_RUNTIME_DIR=/nonexistent",
	    "XDG_SESSION_ID=%n", "XDG_SESSION_TYPE=tty", "XDG_SEAT=seat9",
	    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
	    "SSH_CONNECTION=%n", "SSH_TTY=/dev/null", "SHLVL=99999",
	    "COLUMNS=5", "LINES=1", "POSIXLY_CORRECT=1", "EDITOR=false",
	    "PAGER=false", "TMPDIR=/nonexistent", "_=/nonexistent"};
}

const Variables variables[] = {
    // The fake's own variables alone, and a crowd of others.
    {"empty", {}},
    {"large", large_environment()},
    // errno already set when main starts, as a preloaded library may leave
    // it: only sysconf's -1 means failure.
    {"errno_set", {"TICKRATE_FAKE_ERRNO=2"}},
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
	if (!r.skipped.empty())
		GTEST_SKIP() << r.skipped;
	EXPECT_EQ(r.out, text.out()) << made_by_expected_text;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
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
	const StreamKind
	    *stdout_to; // a pipe, for the rate, or full, for the error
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

// The control's source, which writes the text by itself.
const char careless_source[] = CARELESS_SOURCE;

const char german_catalogue[] = "/usr/share/locale/de/LC_MESSAGES/libc.mo";

const Locale locales[] = {
    {"LC_ALL", {"LC_ALL=de_DE.UTF-8"}, &read_pipe},
    {"LANG", {"LANG=de_DE.UTF-8"}, &read_pipe},
    {"LC_NUMERIC", {"LC_NUMERIC=de_DE.UTF-8"}, &read_pipe},
    {"LC_ALL_error", {"LC_ALL=de_DE.UTF-8"}, &full},
    {"LC_MESSAGES_error", {"LC_MESSAGES=de_DE.UTF-8"}, &full},
    // LANGUAGE picks the messages' language in any locale but C itself;
    // glibc 2.36 heeds it in C.UTF-8 too, and 2.41 does not.
    {"LANGUAGE_error", {"LC_ALL=C.UTF-8", "LANGUAGE=de"}, &full,
        "this C library's C.UTF-8, as glibc 2.41's"},
    {"LANGUAGE_en_error", {"LC_ALL=en_US.UTF-8", "LANGUAGE=de"}, &full},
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
	const bool error = locale.stdout_to == &full;
	// Only a catalogue that is not there at all is the machine's lack;
	// one that cannot be read is a fault.
	if (error && access(german_catalogue, R_OK) != 0) {
		const int why = errno;
		ASSERT_EQ(why, ENOENT)
		    << german_catalogue << ": " << std::strerror(why);
		GTEST_SKIP() << "no German catalogue: " << german_catalogue
		             << " (from libc-l10n): " << std::strerror(why)
		             << ", so no diagnostic can be translated";
	}
	std::vector<std::string> env = locale.env;
	env.emplace_back("LOCPATH=" TEST_LOCPATH);
	Program careless = program;
	careless.name = "careless";
	careless.path = program.careless;
	const Result in_c = run_program(careless, "1000", {locale.stdout_to},
	    {}, {"LOCPATH=" TEST_LOCPATH});
	if (!in_c.skipped.empty())
		GTEST_SKIP() << in_c.skipped;
	const Result control =
	    run_program(careless, "1000", {locale.stdout_to}, {}, env);
	ASSERT_EQ(in_c.out, error ? "" : expected_text("1000"))
	    << "the careless control prints its own copy of the text, in "
	    << careless_source << "; " << made_by_expected_text;
	const bool changed = (error ? control.err : control.out) !=
	                     (error ? in_c.err : in_c.out);
	if (!changed && locale.unheeded_by != nullptr)
		GTEST_SKIP() << "unheeded by " << locale.unheeded_by
		             << ": even a careless program prints as in C";
	ASSERT_TRUE(changed)
	    << "the locale changed nothing, even for a careless program";

	const Result r =
	    run_program(program, "1000", {locale.stdout_to}, {}, env);
	EXPECT_EQ(r.out, error ? "" : expected_text("1000"))
	    << made_by_expected_text;
	EXPECT_EQ(r.err, error ? std::string(program.name) +
	                             ": write error: No space left on device\n"
	                       : "");
	EXPECT_EQ(r.ending, exited(error ? 1 : 0));
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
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
	if (!r.skipped.empty())
		GTEST_SKIP() << r.skipped;
	std::string left;
	char buf[64];
	ssize_t n;
	while ((n = read(in[0], buf, sizeof buf)) > 0)
		left.append(buf, static_cast<size_t>(n));
	close(in[0]);
	EXPECT_EQ(left, data);
	EXPECT_EQ(r.out, text.out()) << made_by_expected_text;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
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
	if (!r.skipped.empty())
		GTEST_SKIP() << r.skipped;
	EXPECT_EQ(r.out, expected_text(std::to_string(hz)))
	    << made_by_expected_text;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.ending, exited(0));
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
}

std::vector<std::string>
many_arguments()
{
	std::vector<std::string> argv(10000, "--help");
	argv[0] = "tickrate";
	return argv;
}

// Every option of one character, and the usual long ones.
std::vector<std::string>
every_option()
{
	std::vector<std::string> options;
	for (const char *chars : {"abcdefghijklmnopqrstuvwxyz",
	         "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"})
		for (const char *c = chars; *c != '\0'; c++)
			options.push_back(std::string("-") + *c);
	for (const char *option : {"--help", "--version", "--usage",
	         "--verbose", "--quiet", "--debug", "--raw", "--number", "--hz",
	         "--rate", "--format", "--json", "--color", "--all", "--"})
		options.emplace_back(option);
	return options;
}

std::vector<std::string>
tickrate_with(const std::vector<std::string> &arguments)
{
	std::vector<std::string> argv = {"tickrate"};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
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
    {"every_option", tickrate_with(every_option())},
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
	if (!plain.skipped.empty())
		GTEST_SKIP() << plain.skipped;
	ASSERT_EQ(plain.ending, exited(0));
	const Result r =
	    run(on_processor(program, program.path, argv.argv), {});
	EXPECT_EQ(r.out, plain.out);
	EXPECT_EQ(r.err, plain.err);
	EXPECT_EQ(r.ending, plain.ending);
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
}

INSTANTIATE_TEST_SUITE_P(, Arguments,
    testing::Combine(testing::ValuesIn(programs), testing::ValuesIn(odd_argvs)),
    program_row_name<Argv>);

// Each option alone, too: a program that looked only at its first argument
// would pass the rows above.
TEST_P(EachProgram, IgnoresEachOptionAlone)
{
	const Program &program = GetParam();
	const Result plain = run_program(program);
	if (!plain.skipped.empty())
		GTEST_SKIP() << plain.skipped;
	ASSERT_EQ(plain.ending, exited(0));
	for (const std::string &option : every_option()) {
		const Result r = run(on_processor(program, program.path,
		                         tickrate_with({option})),
		    {});
		EXPECT_EQ(r.out, plain.out) << option;
		EXPECT_EQ(r.err, plain.err) << option;
		EXPECT_EQ(r.ending, plain.ending) << option;
	}
}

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
	const Result r =
	    run(on_processor(program, program.path, argv.argv), {}, {&full});
	if (!r.skipped.empty())
		GTEST_SKIP() << r.skipped;
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, std::string(program.name) +
	                     ": write error: No space left on device\n");
	EXPECT_EQ(r.ending, exited(1));
	EXPECT_EQ(r.callers_files, "") << "the caller's files";
}

INSTANTIATE_TEST_SUITE_P(, Diagnostics,
    testing::Combine(
        testing::ValuesIn(programs), testing::ValuesIn(odd_argv0s)),
    program_row_name<Argv>);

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

// A dynamic symbol, as readelf --dyn-syms lists it.
struct Symbol {
	std::string bind;    // GLOBAL, WEAK or LOCAL
	std::string ndx;     // UND where it is imported, else its section
	std::string name;    // less its version
	std::string version; // after the name's "@" or "@@"; or empty
	bool defines_version = false; // "@@": the program's own
};

// Split LINE at blanks.
std::vector<std::string>
words(const std::string &line)
{
	std::vector<std::string> found;
	size_t start = line.find_first_not_of(' ');
	while (start != std::string::npos) {
		const size_t end = line.find(' ', start);
		found.push_back(line.substr(start, end - start));
		start = line.find_first_not_of(' ', end);
	}
	return found;
}

// The text of the file PATH, or "" where it cannot be read.
std::string
file_text(const std::string &path)
{
	std::string text;
	FILE *f = std::fopen(path.c_str(), "r");
	if (f == nullptr)
		return text;
	char buf[4096];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		text.append(buf, n);
	std::fclose(f);
	return text;
}

// What the build links PROGRAM with: the flags' link options and the
// target's, as the build wrote them.  The programs of
// TICKRATE_TEST_PROGRAMS_DIR are held to the build's programs of the same
// names, as they are held to the rest of the table.
std::string
link_options(const Program &program)
{
	const std::string path =
	    std::string(LINK_OPTIONS_DIR "/") + program.name + ".link-options";
	const std::string options = file_text(path);
	EXPECT_NE(options, "") << path << ": " << std::strerror(errno);
	return options;
}

// Whether OPTIONS ask the linker for -z KEYWORD, in any of its forms.
bool
asks_for(const std::string &options, const std::string &keyword)
{
	for (const char *z : {"-z,", "-z ", "-z"})
		if (options.find(z + keyword) != std::string::npos)
			return true;
	return false;
}

// PROGRAM's floor: bench/floor.cpp, a program that does nothing, which the
// build makes beside each program with the same toolchain and flags
// (floor/NAME), so that what its loader runs is the toolchain's alone.
// The programs of TICKRATE_TEST_PROGRAMS_DIR are held to the build's.
class Floor
{
      public:
	explicit Floor(const Program &of)
	    : path_(std::string(FLOORS_DIR "/") + of.name), program_(of)
	{
		program_.path = path_.c_str();
	}
	Floor(const Floor &) = delete;
	Floor &operator=(const Floor &) = delete;
	const Program &program() const
	{
		return program_;
	}

      private:
	std::string path_;
	Program program_;
};

// The flags of each segment of TYPE in SEGMENTS, as readelf --segments
// lists them ("R E"): the words between MemSiz and Align.
std::vector<std::string>
segment_flags(const std::string &segments, const std::string &type)
{
	std::vector<std::string> found;
	for (const std::string &line : lines_with(segments, type)) {
		const std::vector<std::string> w = words(line);
		if (w.size() < 8 || w[0] != type)
			continue;
		std::string flags;
		for (size_t i = 6; i + 1 < w.size(); i++)
			flags += (flags.empty() ? "" : " ") + w[i];
		found.push_back(flags);
	}
	return found;
}

// The processors whose start files (Scrt1.o, crti.o and crtn.o) make
// every program's stack executable, the floor's too, whatever the flags:
// Debian 12's for mips carry no .note.GNU-stack.
const char *const stack_made_executable_by_start_files[] = {
    "mipsel", "mips64el"};

// The processors whose ABI puts the PLT, which the loader writes, in a
// segment that is executable too, the floor's as well: SPARC's .plt is
// code that the loader patches.
const char *const plt_written_and_run[] = {"sparc64"};

bool
is_one_of(
    const Program &program, const char *const *first, const char *const *last)
{
	return std::any_of(first, last, [&program](const char *processor) {
		return std::strcmp(processor, program.processor) == 0;
	});
}

// Position-independent, whatever the flags say; with RELRO and immediate
// binding wherever its link options ask for them.  Whatever the flags say
// too, nothing that the loader would have to write into the code or read
// a library from a path of the file's own, no segment both writable and
// executable, and a stack that is not executable but where the start files
// make even the floor's so, as a flag cannot.
void
expect_hardened(const Program &program)
{
	const std::string options = link_options(program);
	const std::string dynamic = readelf("--dynamic", program);
	EXPECT_EQ(lines_with(dynamic, " PIE").size(), 1U) << dynamic;
	if (asks_for(options, "now")) {
		EXPECT_EQ(lines_with(dynamic, "(FLAGS)").size(), 1U) << dynamic;
		EXPECT_EQ(lines_with(dynamic, "BIND_NOW").size(), 1U)
		    << dynamic;
	}
	const std::string segments = readelf("--segments", program);
	if (asks_for(options, "relro")) {
		EXPECT_EQ(lines_with(segments, "GNU_RELRO").size(), 1U)
		    << segments;
	}
	for (const char *entry : {"TEXTREL", "(RPATH)", "(RUNPATH)"})
		EXPECT_EQ(lines_with(dynamic, entry).size(), 0U)
		    << program.name << " has " << entry << ": " << dynamic;
	const std::vector<std::string> loads = segment_flags(segments, "LOAD");
	EXPECT_FALSE(loads.empty()) << segments;
	const auto written_and_run = [](const std::vector<std::string> &all) {
		return std::count_if(
		    all.begin(), all.end(), [](const std::string &flags) {
			    return flags.find('W') != std::string::npos &&
			           flags.find('E') != std::string::npos;
		    });
	};
	if (is_one_of(program, std::begin(plt_written_and_run),
	        std::end(plt_written_and_run))) {
		const Floor floor(program);
		EXPECT_LE(written_and_run(loads),
		    written_and_run(segment_flags(
		        readelf("--segments", floor.program()), "LOAD")))
		    << program.name << " has more LOAD segments both writable "
		    << "and executable than its floor:\n"
		    << segments;
	} else {
		EXPECT_EQ(written_and_run(loads), 0)
		    << program.name << " has a LOAD segment both writable and "
		    << "executable:\n"
		    << segments;
	}
	const std::vector<std::string> stack =
	    segment_flags(segments, "GNU_STACK");
	ASSERT_EQ(stack.size(), 1U) << "no GNU_STACK:\n" << segments;
	if (stack[0].find('E') == std::string::npos)
		return;
	const Floor floor(program);
	const std::vector<std::string> floors =
	    segment_flags(readelf("--segments", floor.program()), "GNU_STACK");
	const bool by_start_files =
	    is_one_of(program, std::begin(stack_made_executable_by_start_files),
	        std::end(stack_made_executable_by_start_files)) &&
	    floors.size() == 1 && floors[0].find('E') != std::string::npos;
	EXPECT_TRUE(by_start_files)
	    << program.name << "'s stack is executable: GNU_STACK " << stack[0];
}

TEST_P(EachProgram, IsHardened)
{
	expect_hardened(GetParam());
}

// A section, as readelf --section-headers lists it.
struct Section {
	std::string name;
	unsigned long address = 0;
	unsigned long size = 0;
	bool allocated = false; // the loader maps it (the flag A)
};

// The sections of PROGRAM, by readelf's columns: [Nr], Name, Type,
// Address, Off, Size, ES, Flg, where Flg may be empty, Lk, Inf and Al.
// The first, of no name, is none.
std::vector<Section>
sections(const Program &program)
{
	std::vector<Section> found;
	for (const std::string &line :
	    lines_with(readelf("--section-headers", program), "]")) {
		const size_t open = line.find('['), close = line.find(']');
		if (open == std::string::npos || close < open ||
		    line.find_first_not_of(" 0123456789", open + 1) != close)
			continue;
		const std::vector<std::string> w =
		    words(line.substr(close + 1));
		if (w.size() != 9 && w.size() != 10) {
			EXPECT_EQ(w.size(), 8U) << "unread: " << line;
			continue;
		}
		Section section;
		section.name = w[0];
		section.address = std::stoul(w[2], nullptr, 16);
		section.size = std::stoul(w[4], nullptr, 16);
		section.allocated =
		    w.size() == 10 && w[6].find('A') != std::string::npos;
		found.push_back(section);
	}
	EXPECT_FALSE(found.empty()) << program.path << ": no sections";
	return found;
}

// The section NAME of SECTIONS, or one of no size where there is none.
Section
section_named(const std::vector<Section> &sections, const std::string &name)
{
	for (const Section &section : sections)
		if (section.name == name)
			return section;
	return Section{name};
}

// The value of the entry TAG of the dynamic section as readelf --dynamic
// prints it ("0x1000", or the 8 of "8 (bytes)"), or "" where it has none.
std::string
dynamic_entry(const std::string &dynamic, const std::string &tag)
{
	const std::vector<std::string> lines =
	    lines_with(dynamic, " (" + tag + ")");
	EXPECT_LE(lines.size(), 1U) << dynamic;
	if (lines.empty())
		return "";
	const std::vector<std::string> w = words(lines[0]);
	return w.size() >= 3 ? w[2] : "";
}

// The value of the symbol NAME in PROGRAM's symbol tables, or "" where
// none names it, as in a stripped program.
std::string
symbol_value(const Program &program, const std::string &name)
{
	for (const std::string &line :
	    lines_with(readelf("--syms", program), " " + name)) {
		const std::vector<std::string> w = words(line);
		if (w.size() >= 8 && w.back() == name)
			return w[1];
	}
	return "";
}

// PROGRAM's relocations as the loader finds them, by the dynamic section
// rather than the section headers: GNU readelf reads them so with -D,
// llvm-readelf with --dyn-relocations.
std::string
dynamic_relocations(const Program &program)
{
	for (const char *option : {"-Dr", "--dyn-relocations"}) {
		const Result r =
		    run({READELF_PATH, {"readelf", "-W", option, program.path}},
		        {});
		if (r.ending == exited(0))
			return r.out;
	}
	ADD_FAILURE() << READELF_PATH " reads no relocations by the dynamic "
	                              "section of "
	              << program.path;
	return "";
}

// Nothing runs before or after main but what the floor runs: the loader
// calls what the dynamic section names, the arrays of functions, DT_INIT
// and DT_FINI, and an IRELATIVE relocation's resolver, before main and
// before any filter or trace of the harness can see it.  The arrays hold
// the floor's entries alone (riscv64's floor has one in .preinit_array);
// DT_INIT and DT_FINI are the start files' _init and _fini, where the
// floor's are in .init and .fini, which hold no more code than the
// floor's.
void
expect_start_of_its_floor(const Program &program)
{
	const Floor floor(program);
	const std::string dynamic = readelf("--dynamic", program);
	const std::string floors_dynamic =
	    readelf("--dynamic", floor.program());
	const std::vector<Section> own = sections(program);
	const std::vector<Section> floors = sections(floor.program());
	for (const auto &[tag, name] :
	    {std::pair{"PREINIT_ARRAYSZ", ".preinit_array"},
	        {"INIT_ARRAYSZ", ".init_array"},
	        {"FINI_ARRAYSZ", ".fini_array"}}) {
		EXPECT_EQ(dynamic_entry(dynamic, tag),
		    dynamic_entry(floors_dynamic, tag))
		    << program.name << "'s " << tag
		    << " is not its floor's: more functions in " << name;
		EXPECT_EQ(section_named(own, name).size,
		    section_named(floors, name).size)
		    << program.name << "'s " << name << " is not its floor's";
	}
	for (const auto &[tag, name, symbol] :
	    {std::tuple{"INIT", ".init", "_init"},
	        {"FINI", ".fini", "_fini"}}) {
		const Section section = section_named(own, name);
		EXPECT_EQ(section.size, section_named(floors, name).size)
		    << program.name << "'s " << name
		    << " holds more code than its floor's";
		const std::string at = dynamic_entry(dynamic, tag);
		const std::string floors_at =
		    dynamic_entry(floors_dynamic, tag);
		EXPECT_EQ(at.empty(), floors_at.empty())
		    << program.name << "'s " << tag << " is '" << at
		    << "', its floor's '" << floors_at << "'";
		if (at.empty() || floors_at.empty())
			continue;
		// Where in the section, which ppc64el's start files begin
		// with the entry's preamble, as the floor's says.  Where the
		// ABI calls through a function descriptor (ppc64's ELFv1, in
		// .opd), the entry names the descriptor, outside the section,
		// as the floor's does.
		const Section &floors_section = section_named(floors, name);
		const unsigned long offset =
		    std::stoul(at, nullptr, 16) - section.address;
		const unsigned long floors_offset =
		    std::stoul(floors_at, nullptr, 16) - floors_section.address;
		const bool inside = offset < section.size;
		EXPECT_EQ(inside, floors_offset < floors_section.size)
		    << program.name << "'s " << tag << " is " << at
		    << (inside ? ", in " : ", outside ") << name
		    << ", and its floor's is not";
		if (inside) {
			EXPECT_EQ(offset, floors_offset)
			    << program.name << "'s " << tag
			    << " is not where its floor's is in " << name;
		}
		const std::string value = symbol_value(program, symbol);
		if (!value.empty()) {
			EXPECT_EQ(std::stoul(value, nullptr, 16),
			    std::stoul(at, nullptr, 16))
			    << program.name << "'s " << tag << " is not "
			    << symbol;
		}
	}
	// Read by the dynamic section, as the loader reads them.
	EXPECT_EQ(lines_with(dynamic_relocations(program), "IRELATIV").size(),
	    lines_with(dynamic_relocations(floor.program()), "IRELATIV").size())
	    << program.name << " has IRELATIVE relocations that its floor "
	    << "lacks, whose resolvers the loader runs:\n"
	    << dynamic_relocations(program);
}

TEST_P(EachProgram, StartsAsItsFloorDoes)
{
	expect_start_of_its_floor(GetParam());
}

// The sections that a program may have beyond its floor's: those that the
// job's imports bring, where the floor calls nothing through the
// procedure linkage table.
const char *const import_sections[] = {
    ".rela.plt", ".rel.plt", ".plt", ".plt.sec", ".got.plt"};

// What the loader maps is what it maps for the floor, but for what the
// imports bring: a section of the program's own would be data or code
// that no row here knows of.  Sections that it does not map (the symbols,
// the comment, a stripped program's link to its debugging symbols) are
// not the loader's.
void
expect_sections_of_its_floor(const Program &program)
{
	const Floor floor(program);
	const std::vector<Section> floors = sections(floor.program());
	for (const Section &section : sections(program)) {
		if (!section.allocated ||
		    section_named(floors, section.name).allocated ||
		    std::find(std::begin(import_sections),
		        std::end(import_sections),
		        section.name) != std::end(import_sections))
			continue;
		ADD_FAILURE() << program.name << " has the section "
		              << section.name << ", which its floor lacks";
	}
}

TEST_P(EachProgram, HasTheSectionsOfItsFloor)
{
	expect_sections_of_its_floor(GetParam());
}

// Each fault in how a program is loaded, in a fixture that is the floor
// with that fault (loader_fault.cpp), built as the first program is: the
// row that it names must reject it, saying SAYS, when it judges the
// fixture in the place of that program.
struct LoaderFault {
	const char *name;
	const char *path; // empty where this toolchain cannot make it
	void (*row)(const Program &);
	const char *says;
};

const LoaderFault loader_faults[] = {
    {"preinit", LOADER_FAULT_PREINIT, expect_start_of_its_floor,
        "PREINIT_ARRAYSZ is not its floor's"},
    {"preinit_section", LOADER_FAULT_PREINIT, expect_sections_of_its_floor,
        "has the section .preinit_array"},
    {"init", LOADER_FAULT_INIT, expect_start_of_its_floor,
        ".init holds more code than its floor's"},
    {"ifunc", LOADER_FAULT_IFUNC, expect_start_of_its_floor,
        "has IRELATIVE relocations"},
    {"execstack", LOADER_FAULT_EXECSTACK, expect_hardened,
        "stack is executable"},
};

void
PrintTo(const LoaderFault &fault, std::ostream *os)
{
	*os << fault.name;
}

class LoaderFaults : public testing::TestWithParam<LoaderFault>
{
};

// Why this toolchain cannot make FAULT into a fixture that shows it, or
// "" where it has.
std::string
unmade(const LoaderFault &fault, const Program &fixture)
{
	const std::string name = fault.name;
	if (name == "ifunc" && *fault.path == '\0')
		return "this toolchain links no ifunc into a position-"
		       "independent program";
	if (name == "ifunc" &&
	    lines_with(dynamic_relocations(fixture), "IRELATIV").empty())
		return "this toolchain made no IRELATIVE relocation of an "
		       "ifunc";
	if (name == "preinit_section" &&
	    section_named(sections(Floor(fixture).program()), ".preinit_array")
	        .allocated)
		return "the floor has a .preinit_array of its own";
	if (name != "execstack")
		return "";
	const std::vector<std::string> stack = segment_flags(
	    readelf("--segments", Floor(fixture).program()), "GNU_STACK");
	if (stack.size() == 1 && stack[0].find('E') != std::string::npos)
		return "the floor's stack is executable too, as the start "
		       "files make it";
	return "";
}

TEST_P(LoaderFaults, AreRejected)
{
	const LoaderFault &fault = GetParam();
	Program fixture = programs[0];
	fixture.path = fault.path;
	const std::string why = unmade(fault, fixture);
	if (!why.empty())
		GTEST_SKIP() << why;
	testing::TestPartResultArray failures;
	{
		const testing::ScopedFakeTestPartResultReporter reporter(
		    testing::ScopedFakeTestPartResultReporter::
		        INTERCEPT_ONLY_CURRENT_THREAD,
		    &failures);
		fault.row(fixture);
	}
	std::string said;
	for (int i = 0; i < failures.size(); i++)
		said +=
		    std::string(failures.GetTestPartResult(i).message()) + "\n";
	EXPECT_NE(said.find(fault.says), std::string::npos)
	    << "the row did not say '" << fault.says << "', but:\n"
	    << said;
}

INSTANTIATE_TEST_SUITE_P(, LoaderFaults, testing::ValuesIn(loader_faults),
    [](const testing::TestParamInfo<LoaderFault> &info) {
	    return std::string(info.param.name);
    });

// The value of the JSON string whose opening quote is TEXT[AT]; AT is
// left after its closing quote.
std::string
json_string(const std::string &text, size_t &at)
{
	std::string value;
	for (at++; at < text.size() && text[at] != '"'; at++) {
		if (text[at] == '\\' && at + 1 < text.size()) {
			at++;
			const char *escapes = "n\nt\tr\rb\bf\f";
			const char *e = std::strchr(escapes, text[at]);
			value += e != nullptr && (e - escapes) % 2 == 0
			             ? e[1]
			             : text[at];
		} else {
			value += text[at];
		}
	}
	at++;
	return value;
}

// The macros that the build's flags set for PROGRAM: its compile line, as
// compile_commands.json records it, run again to preprocess an empty file,
// so that the flags, the project's and the compiler's own defaults all
// count, and the source's own #undef does not.  Empty where there is no
// such line.
std::vector<std::string>
compile_macros(const Program &program)
{
	const std::string json = file_text(COMPILE_COMMANDS);
	const std::string object =
	    std::string(" -o CMakeFiles/") + program.name + ".dir/";
	std::string key, directory, command;
	for (size_t at = 0; at < json.size();) {
		if (json[at] == '"') {
			const std::string token = json_string(json, at);
			const size_t next = json.find_first_not_of(" \t\n", at);
			if (next != std::string::npos && json[next] == ':')
				key = token;
			else if (key == "directory")
				directory = token;
			else if (key == "command")
				command = token;
			continue;
		}
		if (json[at] == '}' &&
		    command.find(object) != std::string::npos)
			break;
		if (json[at] == '}')
			directory = command = "";
		at++;
	}
	const size_t o = command.rfind(" -o ");
	const size_t c = command.find(" -c ", o == std::string::npos ? 0 : o);
	EXPECT_TRUE(o != std::string::npos && c != std::string::npos)
	    << "no compile line for " << object << " in " COMPILE_COMMANDS;
	if (o == std::string::npos || c == std::string::npos)
		return {};
	// With the C library's <cstdio>, whose headers say whether they give
	// this compiler a fortified printf.
	command =
	    command.substr(0, o) + " -dM -E -x c++ -include cstdio /dev/null";
	std::string quoted = "'";
	for (char ch : directory)
		quoted +=
		    ch == '\'' ? std::string("'\\''") : std::string(1, ch);
	quoted += "'";
	const char *path = std::getenv("PATH");
	const Result r =
	    run({"/bin/sh", {"sh", "-c", "cd " + quoted + " && " + command}},
	        {std::string("PATH=") + (path != nullptr ? path : "")});
	EXPECT_EQ(r.ending, exited(0)) << command << "\n" << r.err;
	std::vector<std::string> macros;
	for (const std::string &line : lines_with(r.out, "#define ")) {
		const std::vector<std::string> w = words(line);
		if (w.size() >= 2)
			macros.push_back(
			    w[1] + (w.size() >= 3 ? "=" + w[2] : ""));
	}
	return macros;
}

// The dynamic symbols of PROGRAM, read by readelf's columns: Num, Value,
// Size, Type, Bind, Vis, Ndx and Name, where a processor may add a column
// of its own in brackets after Vis (ppc64el's "[<localentry>: 8]"), and a
// version's index may follow the name.  A line that does not read so
// fails the case, as does a table without that header.
std::vector<Symbol>
dynamic_symbols(const Program &program)
{
	const std::string table = readelf("--dyn-syms", program);
	const std::vector<std::string> header = {
	    "Num:", "Value", "Size", "Type", "Bind", "Vis", "Ndx", "Name"};
	std::vector<Symbol> symbols;
	bool in_table = false;
	for (const std::string &line : lines_with(table, "")) {
		std::vector<std::string> w = words(line);
		if (w == header) {
			in_table = true;
			continue;
		}
		if (!in_table || w.empty() || w[0].back() != ':')
			continue;
		size_t at = 6; // past Vis
		if (at < w.size() && w[at].front() == '[') {
			while (at < w.size() && w[at].back() != ']')
				at++;
			at++;
		}
		if (at >= w.size()) {
			ADD_FAILURE() << "no Ndx in: " << line;
			continue;
		}
		Symbol symbol;
		symbol.bind = w[4];
		symbol.ndx = w[at];
		const std::string name = at + 1 < w.size() ? w[at + 1] : "";
		const size_t version = name.find('@');
		symbol.name = name.substr(0, version);
		if (version != std::string::npos) {
			symbol.defines_version =
			    name.compare(version, 2, "@@") == 0;
			symbol.version = name.substr(
			    version + (symbol.defines_version ? 2 : 1));
		}
		symbols.push_back(symbol);
	}
	EXPECT_TRUE(in_table) << "no table of symbols in:\n" << table;
	return symbols;
}

// The symbols that PROGRAM takes from its libraries: the undefined ones,
// and those of a library's that it holds a copy of (a copy relocation, as
// of stdout in a program that is not position-independent), which name
// the library's version.
std::vector<Symbol>
imports(const Program &program)
{
	std::vector<Symbol> found;
	for (const Symbol &symbol : dynamic_symbols(program))
		if (!symbol.name.empty() &&
		    (symbol.ndx == "UND" ||
		        (!symbol.version.empty() && !symbol.defines_version)))
			found.push_back(symbol);
	return found;
}

// What a program may import: what its job needs, each call as this
// compile line and C library spell it.  Each row is one of the job's
// calls, and says why; its names are what the row's probe (calls.cpp,
// built with the program's compile line, in Program::calls) imports
// beyond the probe that makes no call.  That one's row is the C
// library's start and the hooks of the toolchain's start-up files, some
// weak, so that the loader leaves them unresolved where nothing defines
// them: every program imports them, with the probe's binding.
struct Call {
	const char *probe;
	const char *why;
};

const Call job_calls[] = {
    {"none", "the C library's start, and the start-up files' hooks"},
    {"sysconf", "the query"},
    {"printf", "the line, or the text of a failed query"},
    {"fclose", "the close of stdout, which flushes the line"},
    {"perror", "the diagnostic"},
};

// The names of SYMBOLS, for a message.
std::string
names_of(const std::vector<Symbol> &symbols)
{
	std::string names;
	for (const Symbol &s : symbols)
		names += (names.empty() ? "" : " ") + s.name;
	return names.empty() ? "none" : names;
}

// The probe NAME of PROGRAM, built for its processor.
Program
probe_of(const Program &program, const std::string &name)
{
	// Where the path is kept: a deque's elements stay where they are.
	static std::deque<std::string> paths;
	paths.push_back(std::string(program.calls) + "/" + name);
	Program probe = program;
	probe.path = paths.back().c_str();
	return probe;
}

// The imports of the probe NAME of PROGRAM that the probe of no call
// lacks, or all of its own for that one.
std::vector<Symbol>
call_imports(const Program &program, const std::string &name)
{
	std::vector<Symbol> found = imports(probe_of(program, name));
	if (name == "none")
		return found;
	const std::vector<Symbol> start = imports(probe_of(program, "none"));
	found.erase(
	    std::remove_if(found.begin(), found.end(),
	        [&start](const Symbol &s) {
		        return std::any_of(start.begin(), start.end(),
		            [&s](const Symbol &t) { return t.name == s.name; });
	        }),
	    found.end());
	return found;
}

// What the program imports is what its job's calls import, no more and no
// less: a time call, a getenv or environ, a syslog, a flush to disk, a
// setlocale, a second write path or an option parser would each be named
// here, whether or not a row runs the path that calls it, and under an
// emulator too, since this reads the files; so would a call that the job
// makes and the program no longer does, a rate that is a constant, say.
std::string
wrong_imports(const Program &program)
{
	std::string wrong;
	const std::vector<Symbol> symbols = imports(program);
	// Every program that the C library starts imports this one, so
	// that the columns are shown to be read.
	if (std::count_if(symbols.begin(), symbols.end(), [](const Symbol &s) {
		    return s.name == "__libc_start_main";
	    }) != 1)
		wrong += "no one __libc_start_main among the imports\n";
	std::vector<std::pair<const Call *, Symbol>> allowed;
	for (const Call &call : job_calls) {
		const std::vector<Symbol> names =
		    call_imports(program, call.probe);
		if (names.empty())
			wrong += std::string("the probe of ") + call.probe +
			         " (" + call.why +
			         ") imports nothing of its own: " +
			         probe_of(program, call.probe).path + "\n";
		for (const Symbol &name : names)
			allowed.emplace_back(&call, name);
	}
	for (const Symbol &symbol : symbols) {
		const auto row = std::find_if(
		    allowed.begin(), allowed.end(), [&symbol](const auto &a) {
			    return a.second.name == symbol.name;
		    });
		if (row == allowed.end())
			wrong += std::string(program.name) + " imports " +
			         symbol.name +
			         ", which its job does not need\n";
		else if (symbol.bind != row->second.bind)
			wrong += symbol.name + " is " + symbol.bind + ", not " +
			         row->second.bind + ": " + row->first->why +
			         "\n";
	}
	for (const auto &[call, name] : allowed)
		if (std::none_of(symbols.begin(), symbols.end(),
		        [name = name](
		            const Symbol &s) { return s.name == name.name; }))
			wrong +=
			    std::string(program.name) + " does not import " +
			    name.name + ", which " + call->why + " (" +
			    call->probe +
			    ") imports on this compile line: the program "
			    "does not make that call, or not as its job does\n";
	return wrong;
}

TEST_P(EachProgram, ImportsOnlyWhatItsJobNeeds)
{
	EXPECT_EQ(wrong_imports(GetParam()), "");
}

// Fortified where its compile line fortifies it: glibc fortifies
// optimised code only, and only where _FORTIFY_SOURCE asks.  The line's
// own macros say whether it asks; what the fortified call is, the probe of
// printf says, by what it imports that the same probe built with
// -U_FORTIFY_SOURCE does not (__printf_chk, __vprintf_chk with the stack
// protector, an IEEE 128-bit long double's __printf_chkieee128), and what
// it no longer imports (printf, __printfieee128).
// Why PROGRAM is not fortified as its compile line asks, or "";
// SKIPPED says why that cannot be told.
std::string
wrong_fortify(const Program &program, std::string &skipped)
{
	const std::vector<std::string> macros = compile_macros(program);
	if (macros.empty())
		return "no macros of its compile line";
	const auto defines = [&macros](const std::string &name) {
		for (const std::string &macro : macros)
			if (macro == name || macro.rfind(name + "=", 0) == 0)
				return macro.substr(
				    std::min(macro.size(), name.size() + 1));
		return std::string("undefined");
	};
	const std::string level = defines("_FORTIFY_SOURCE");
	const bool fortified = defines("__OPTIMIZE__") != "undefined" &&
	                       level != "undefined" &&
	                       std::atoi(level.c_str()) >= 1;
	const std::vector<Symbol> with = imports(probe_of(program, "printf"));
	const std::vector<Symbol> without =
	    imports(probe_of(program, "printf-unfortified"));
	const auto missing_from = [](const std::vector<Symbol> &from) {
		return [&from](const Symbol &s) {
			return std::none_of(from.begin(), from.end(),
			    [&s](const Symbol &f) { return f.name == s.name; });
		};
	};
	std::vector<Symbol> gained, lost;
	std::copy_if(with.begin(), with.end(), std::back_inserter(gained),
	    missing_from(without));
	std::copy_if(without.begin(), without.end(), std::back_inserter(lost),
	    missing_from(with));
	if (!fortified)
		return gained.empty() && lost.empty()
		           ? ""
		           : "the line does not fortify, with "
		             "_FORTIFY_SOURCE " +
		                 level + ", yet the probe gains " +
		                 names_of(gained) + " by it, and loses " +
		                 names_of(lost) + "\n";
	// Before 2.40, glibc's headers give clang no fortified printf.
	if (gained.empty()) {
		skipped =
		    "this compiler and C library make no fortified call "
		    "for printf, whatever _FORTIFY_SOURCE says: the probe "
		    "gains no import by it";
		return "";
	}
	const std::vector<Symbol> symbols = imports(program);
	const auto count = [&symbols](const Symbol &name) {
		return std::count_if(symbols.begin(), symbols.end(),
		    [&name](const Symbol &s) { return s.name == name.name; });
	};
	std::string wrong;
	for (const Symbol &name : gained)
		if (count(name) != 1)
			wrong += std::string(program.name) + " imports " +
			         std::to_string(count(name)) + " " + name.name +
			         ", not 1, with _FORTIFY_SOURCE " + level +
			         "\n";
	for (const Symbol &name : lost)
		if (count(name) != 0)
			wrong += std::string(program.name) + " imports " +
			         name.name + ", which _FORTIFY_SOURCE " +
			         level + " fortifies\n";
	return wrong;
}

TEST_P(EachProgram, IsFortified)
{
	std::string skipped;
	const std::string wrong = wrong_fortify(GetParam(), skipped);
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	EXPECT_EQ(wrong, "");
}

// The probe of the job with a fault that a row above must reject: a
// getenv, a rate that is a constant, a flush to disk, or the line built
// unfortified (calls.cpp's FAULT_ macros).  Each is a file that those
// rows would pass, were they to pass anything.
struct JobFault {
	const char *name;
	enum { imports, fortify, calls } row;
};

const JobFault job_faults[] = {
    {"getenv", JobFault::imports},
    {"constant", JobFault::imports},
    {"unfortified", JobFault::fortify},
    {"fsync", JobFault::calls},
};

class JobFaults : public testing::TestWithParam<std::tuple<Program, JobFault>>
{
};

TEST_P(JobFaults, AreRejected)
{
	const Program &program = std::get<0>(GetParam());
	const JobFault &fault = std::get<1>(GetParam());
	const Program fixture =
	    probe_of(program, std::string("fault-") + fault.name);
	std::string skipped, wrong;
	if (fault.row == JobFault::imports) {
		wrong = wrong_imports(fixture);
	} else if (fault.row == JobFault::fortify) {
		wrong = wrong_fortify(fixture, skipped);
	} else {
		const Result r =
		    run_program(fixture, nullptr, {}, {}, {}, true);
		skipped = r.skipped;
		if (r.ending == exited(126) || r.unneeded_calls != "")
			wrong = r.err + r.unneeded_calls;
	}
	if (!skipped.empty())
		GTEST_SKIP() << skipped;
	EXPECT_NE(wrong, "")
	    << "the rows pass the probe of the job with " << fault.name;
}

INSTANTIATE_TEST_SUITE_P(, JobFaults,
    testing::Combine(
        testing::ValuesIn(programs), testing::ValuesIn(job_faults)),
    [](const testing::TestParamInfo<std::tuple<Program, JobFault>> &info) {
	    return std::string(std::get<0>(info.param).name) + "_" +
	           std::get<1>(info.param).name;
    });

} // namespace
