// The harness of the table of cases: it runs a program, built for its
// processor and run through its emulator where it has one, with its
// standard streams opened as a case asks, and reads what came out of each
// and how the process ended.  The kinds of stream, and the rows of cases,
// are in tickrate_test.cpp.

#ifndef TICKRATE_TESTS_HARNESS_H
#define TICKRATE_TESTS_HARNESS_H

#include <csignal>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

// A program as the build describes it, with the fixtures that are built for
// its processor, and the emulator that runs them where this machine cannot.
struct Program {
	const char *name;
	const char *processor;
	const char *path;
	const char *fake_sysconf; // the preload library
	const char *fail_syscall; // the launcher
	// Whether the launcher is this machine's, and runs the emulator,
	// whose own calls on fd 1 are the program's; else it is built for
	// the program's processor, and run as the program is.
	bool native_launcher;
	const char *careless;     // the control of the locale's cases
	const char *needed_calls; // the preload library that traps other calls
	const char *calls;        // the folder of the probes of the job's calls
	std::vector<std::string> emulator; // and its arguments; or empty
	// How tools/processors says that this machine runs its processor's
	// programs: "kernel", "qemu-NAME", or "no", where the kernel refuses
	// their format; "" for a processor that the table lacks.
	const char *runs;
};

// Test names say which program a case runs; so does the output of a
// failure, rather than the bytes of the parameters.
void PrintTo(const Program &program, std::ostream *os);

// One of the child's standard streams, as a kind opens it: the fd that the
// child gets (-1 for none), the fd that the test reads it from (-1 for
// none), and a terminal's master, held while the child runs, lest the
// terminal hang up.  A file that the child shares with the test is read
// back whole once the child has ended (kept); bytes that the test wrote to
// a pipe before the child started (filler) are not read until then, since
// the room that a read made would let the child's write through, and are
// taken off what was read.  Where the machine cannot give the kind, why
// (skipped).
struct Stream {
	int child = -1;
	int reader = -1;
	int master = -1;
	bool kept = false;
	std::string filler;
	std::string skipped;
};

struct Start;

// A kind of stream, one row: its name, how the harness opens it (why it
// could not, or ""), what the caller's side holds before the child writes
// (a file's own text), whether each read of it returns one write (a pipe in
// packet mode), what the child sets up for it after its streams are in
// place and before the program starts (nullptr for nothing), and whether
// the child gets no descriptor at all.
struct StreamKind {
	const char *name;
	std::string (*open)(Stream &stream);
	std::string_view callers_text = "";
	bool one_read_per_write = false;
	void (*in_child)(const Start &start) = nullptr;
	// Whether the child gets no fd at all.
	bool none = false;
};

// The kind that a case gets unless it asks for another: a pipe that the
// test reads.
extern const StreamKind read_pipe;

// How a child starts, beyond its arguments and environment.
struct Start {
	const StreamKind *stdout_to = &read_pipe;
	// How far a file as stdout may grow, in bytes: the soft limit, and the
	// hard one where it is higher (0 for the same).
	rlim_t file_limit = 0;
	rlim_t file_limit_max = 0;
	const StreamKind *stderr_to = &read_pipe;
	// A signal that the test sends once the child waits to write to a
	// full pipe; 0 for none.
	int signal = 0;
	// The child's stdin, or -1 for /dev/null: never the terminal that the
	// tests were started from, on which a program that read it would wait.
	int stdin_fd = -1;
};

// The means that the kinds open their streams with.  Each returns why it
// failed, or "".
//
// A pipe, with FLAGS for pipe2 (O_DIRECT for packet mode).
std::string open_pipe(Stream &stream, int flags);
// A terminal, opened by the child with ACCESS (O_RDWR or O_RDONLY), raw.
// Where /dev/ptmx cannot be opened, the stream is skipped, saying so.
std::string open_terminal(Stream &stream, int access);
// The device PATH, opened with FLAGS.
std::string open_device(Stream &stream, const char *path, int flags);
// A new file, already unlinked, that the test shares with the child and
// reads back, holding TEXT before the child runs, the offset after it.
std::string open_file(Stream &stream, std::string_view text);
// Fill the pipe that FD writes to, so that the next write waits, or fails
// with EAGAIN; the bytes that it wrote.  FD's flags stay as they were.
std::string fill(int fd);
// In the child: make the terminal on fd 1 the controlling terminal of a
// new session, whose process group is then its foreground one, and go on
// in a child of its own, so that the program is in that group but is not
// its leader.  This process ends as the program did; where the program was
// stopped instead, it is killed, and this says so.
void become_foreground_job();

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

bool operator==(const Ending &a, const Ending &b);
void PrintTo(const Ending &ending, std::ostream *os);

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
	// What the child changed in the caller's files that it was given on
	// the descriptors above stderr; empty where it left them as they were.
	std::string callers_files;
	// The system calls that the program made and its job does not need,
	// where an emulator's trace, not a filter, held it to them; empty
	// where it made none.
	std::string unneeded_calls;
	// How often sysconf(_SC_CLK_TCK) was asked, where it was faked.
	long queries = -1;
	// Why the case cannot run on this machine; empty where it ran.
	std::string skipped;
};

// What runs: a file, found in PATH where the name has no slash (an
// emulator's, say), and the argument vector that it gets (empty: none at
// all, not even argv[0]).
struct Exec {
	std::string path;
	std::vector<std::string> argv;
	// Why this machine may refuse the file's format (ENOEXEC), which then
	// skips the case; or "", where a refusal fails it, as any failed exec
	// does.
	std::string refused = "";
};

// PATH, built for PROGRAM's processor, with ARGV: run by itself, or by the
// program's emulator, told to give it ARGV's argv[0] (or "" where ARGV is
// empty, as Linux gives a program run with none).  Where tools/processors
// says that this machine runs none of the processor's programs, a refused
// exec skips the case.
Exec on_processor(const Program &program, const char *path,
    const std::vector<std::string> &argv);

// Run EXEC with ENV, started as START says, and killed if it outlives its
// time.  What a file as stdout or stderr holds at the end is read back as
// its output.  The child also gets the caller's files on the descriptors
// from 3 to 9, which Result::callers_files says it changed, or not.
Result run(const Exec &exec, const std::vector<std::string> &env,
    const Start &start = {});

// Run PROGRAM as its own name, seeing FAKE as the tick rate, started as
// START says, and with the call that FAULT names made to fail, if any.
// ENV is added to the environment.  Where the rate is faked, the fake
// counts its queries too.  With NEEDED_CALLS, the program may make only
// the system calls that its job needs: needed_calls.cpp's list, and those
// that the probe of the job makes in the same case; held by a filter, or
// by the trace of its emulator, named (qemu's -strace) or not, where the
// kernel runs it through qemu and not even a filter that allows every
// call installs (QEMU_STRACE).
Result run_program(const Program &program, const char *fake = nullptr,
    const Start &start = {}, Fault fault = {},
    const std::vector<std::string> &env = {}, bool needed_calls = false);

// The output of readelf OPTION on PROGRAM.
std::string readelf(const char *option, const Program &program);

// Each line of TEXT that contains NEEDLE.
std::vector<std::string> lines_with(
    const std::string &text, std::string_view needle);

#endif
