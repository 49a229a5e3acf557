// The harness of the table of cases: harness.h says what each part does.

#include "harness.h"
#include "seccomp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

void
PrintTo(const Program &program, std::ostream *os)
{
	*os << program.name;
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

namespace
{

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

// What FD holds, from its start, read without moving its offset.
std::string
contents(int fd)
{
	std::string text;
	char buf[4096];
	ssize_t n;
	while ((n = pread(
	            fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0)
		text.append(buf, static_cast<size_t>(n));
	return text;
}

// The caller's own files, which a program is given beside its standard
// streams, as "tickrate 3>log" gives it one: each holds a line, its offset
// after it, and must be left so, flags and all.
constexpr int first_callers_fd = 3;
constexpr int last_callers_fd = 9;

struct CallersFile {
	int fd = -1; // the test's, above the child's
	std::string text;
	off_t offset = 0;
	int flags = -1;
};

// Make the caller's files; why they cannot be had, or "".
std::string
make_callers_files(std::vector<CallersFile> &files)
{
	for (int fd_no = first_callers_fd; fd_no <= last_callers_fd; fd_no++) {
		CallersFile file;
		const int fd = temporary_file();
		if (fd < 0)
			return std::string("a caller's file: ") +
			       std::strerror(errno);
		// Above the descriptors that the child gets, so that placing
		// one does not close another.
		file.fd = fcntl(fd, F_DUPFD_CLOEXEC, last_callers_fd + 1);
		close(fd);
		if (file.fd < 0)
			return std::string("F_DUPFD: ") + std::strerror(errno);
		file.text =
		    "the caller's file on fd " + std::to_string(fd_no) + "\n";
		if (write(file.fd, file.text.data(), file.text.size()) !=
		    static_cast<ssize_t>(file.text.size()))
			return std::string("write: ") + std::strerror(errno);
		file.offset = lseek(file.fd, 0, SEEK_CUR);
		file.flags = fcntl(file.fd, F_GETFL);
		files.push_back(file);
	}
	return "";
}

// What the child changed in FILES, or "".
std::string
changes_to(const std::vector<CallersFile> &files)
{
	std::string changes;
	for (size_t i = 0; i < files.size(); i++) {
		const CallersFile &file = files[i];
		const std::string fd =
		    "fd " + std::to_string(first_callers_fd + int(i));
		const std::string now = contents(file.fd);
		if (now != file.text)
			changes += fd + " holds \"" + now + "\"; ";
		const off_t offset = lseek(file.fd, 0, SEEK_CUR);
		if (offset != file.offset)
			changes += fd + "'s offset is " +
			           std::to_string(offset) + ", was " +
			           std::to_string(file.offset) + "; ";
		if (fcntl(file.fd, F_GETFL) != file.flags)
			changes += fd + "'s flags changed; ";
	}
	return changes;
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

// The file that NAME names, found in PATH where it has no slash.
std::string
in_path(const std::string &name)
{
	const char *path = std::getenv("PATH");
	if (name.find('/') != std::string::npos || path == nullptr)
		return name;
	const std::string dirs = path;
	for (size_t start = 0; start <= dirs.size();) {
		size_t end = dirs.find(':', start);
		if (end == std::string::npos)
			end = dirs.size();
		const std::string dir = dirs.substr(start, end - start);
		const std::string file = (dir.empty() ? "." : dir) + "/" + name;
		if (access(file.c_str(), X_OK) == 0)
			return file;
		start = end + 1;
	}
	return name;
}

} // namespace

const StreamKind read_pipe = {
    "pipe", [](Stream &s) { return open_pipe(s, 0); }};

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

// The terminal is opened from its master, not by the name that ptsname
// gives: in a build root, /dev/pts may be another instance than the one
// that /dev/ptmx allocates from.  Raw, so that its master reads the bytes
// that were written, with no carriage return put before a newline: the
// test reads a writable one.  Only a machine on which /dev/ptmx itself
// cannot be opened has no pseudo-terminal; anything else that fails fails.
std::string
open_terminal(Stream &stream, int access)
{
	stream.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (stream.master < 0) {
		const std::string why = std::strerror(errno);
		const int probe = open("/dev/ptmx", O_RDWR | O_NOCTTY);
		if (probe >= 0) {
			close(probe);
			return "posix_openpt: " + why +
			       ", though /dev/ptmx opens";
		}
		stream.skipped = "no pseudo-terminal: /dev/ptmx: " + why;
		return "";
	}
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

std::string
open_device(Stream &stream, const char *path, int flags)
{
	stream.child = open(path, flags | O_CLOEXEC);
	if (stream.child < 0)
		return std::string(path) + ": " + std::strerror(errno);
	return "";
}

// The test holds the same open file description as the child, and so sees
// what the child leaves changed in it.
std::string
open_file(Stream &stream, std::string_view text)
{
	stream.child = temporary_file();
	if (stream.child < 0)
		return std::string("a temporary file: ") + std::strerror(errno);
	stream.kept = true;
	if (write(stream.child, text.data(), text.size()) !=
	    static_cast<ssize_t>(text.size()))
		return std::string("write: ") + std::strerror(errno);
	return "";
}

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

void
become_foreground_job()
{
	if (setsid() < 0 || ioctl(STDOUT_FILENO, TIOCSCTTY, 0) != 0) {
		std::perror("tickrate_test: the terminal");
		_exit(127);
	}
	const pid_t pid = fork();
	if (pid == 0)
		return;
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

// The emulator is told the program's argv[0] (qemu's -0), which it would
// otherwise make the program's path.
Exec
on_processor(const Program &program, const char *path,
    const std::vector<std::string> &argv)
{
	// Where the table says so, this kernel may refuse the file's format.
	const std::string refused =
	    std::strcmp(program.runs, "no") == 0
	        ? std::string("tools/processors says that this machine runs "
	                      "no ") +
	              program.processor + " program"
	        : "";
	if (program.emulator.empty())
		return {path, argv, refused};
	Exec exec = {program.emulator[0], program.emulator, refused};
	exec.argv.insert(exec.argv.end(),
	    {"-0", argv.empty() ? std::string() : argv[0], path});
	if (!argv.empty())
		exec.argv.insert(exec.argv.end(), argv.begin() + 1, argv.end());
	return exec;
}

Result
run(const Exec &exec, const std::vector<std::string> &env, const Start &start)
{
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
	std::string set_up = start.stdout_to->open(out); // what failed
	if (set_up.empty())
		set_up = start.stderr_to->open(err);
	r.skipped = !out.skipped.empty() ? out.skipped : err.skipped;
	std::vector<CallersFile> files;
	if (set_up.empty())
		set_up = make_callers_files(files);
	if (!set_up.empty())
		ADD_FAILURE() << set_up;
	const int held[3] = {in, out.child, err.child};
	bool ready = set_up.empty() && r.skipped.empty();
	for (int fd = 0; ready && fd < 3; fd++)
		r.flags_before[fd] =
		    held[fd] >= 0 ? fcntl(held[fd], F_GETFL) : -1;

	// The child tells why its exec failed, if it did, on a pipe that the
	// exec closes, above the descriptors that the child gets.
	int exec_error[2] = {-1, -1};
	if (ready && pipe2(exec_error, O_CLOEXEC) != 0) {
		ADD_FAILURE() << "pipe: " << std::strerror(errno);
		ready = false;
	}
	for (int &fd : exec_error) {
		const int above =
		    fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, last_callers_fd + 1)
		            : -1;
		if (fd >= 0)
			close(fd);
		fd = above;
	}
	const std::string file = in_path(exec.path);
	pid_t pid = -1;
	if (ready && (pid = fork()) < 0)
		ADD_FAILURE() << "fork: " << std::strerror(errno);
	if (pid == 0) {
		// As any program would get them from an interactive shell,
		// whatever ctest's own caller set: a background job of a
		// script ignores SIGINT, say.
		for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM})
			signal(sig, SIG_DFL);
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		dup2(in, STDIN_FILENO);
		for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
			const int child =
			    fd == STDOUT_FILENO ? out.child : err.child;
			if (child >= 0)
				dup2(child, fd);
			else
				close(fd);
		}
		for (size_t i = 0; i < files.size(); i++)
			dup2(files[i].fd, first_callers_fd + int(i));
		for (const StreamKind *kind :
		    {start.stdout_to, start.stderr_to})
			if (kind->in_child != nullptr)
				kind->in_child(start);
		// execve, since execvpe would hand a file whose format the
		// kernel refuses to the shell, as a script.
		execve(file.c_str(), cargv.data(), cenv.data());
		const int why = errno;
		if (write(exec_error[1], &why, sizeof why) < 0)
			_exit(126);
		_exit(127);
	}
	if (exec_error[1] >= 0)
		close(exec_error[1]);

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
		// ends of its streams closed, what is left.
		int out_not_yet = -1, err_not_yet = -1;
		bool in_time =
		    drain(out.filler.empty() ? out.reader : out_not_yet,
		        err.filler.empty() ? err.reader : err_not_yet, r,
		        deadline, ended);
		int status = 0;
		if (in_time) {
			while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
				continue;
			for (int fd = 0; fd < 3; fd++)
				if (held[fd] >= 0)
					r.flags_after[fd] =
					    fcntl(held[fd], F_GETFL);
			for (Stream *stream : {&out, &err}) {
				if (!stream->kept && stream->child >= 0) {
					close(stream->child);
					stream->child = -1;
				}
				if (stream->master >= 0) {
					close(stream->master);
					stream->master = -1;
				}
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
		r.callers_files = changes_to(files);
		int why = 0;
		if (read(exec_error[0], &why, sizeof why) !=
		    static_cast<ssize_t>(sizeof why))
			why = 0;
		if (why == ENOEXEC && !exec.refused.empty())
			r.skipped =
			    exec.refused + ": exec: " + std::strerror(why);
		else if (why != 0)
			ADD_FAILURE() << "exec " << exec.path << ": "
			              << std::strerror(why);
	}
	if (exec_error[0] >= 0)
		close(exec_error[0]);

	for (auto [stream, text] : {std::pair{&out, &r.out}, {&err, &r.err}}) {
		if (stream->kept && stream->child >= 0)
			*text = contents(stream->child);
		if (!stream->filler.empty()) {
			if (text->compare(
			        0, stream->filler.size(), stream->filler) != 0)
				ADD_FAILURE()
				    << "what the test wrote to the full pipe "
				       "came back otherwise";
			text->erase(0, stream->filler.size());
		}
		for (int fd : {stream->child, stream->reader, stream->master})
			if (fd >= 0)
				close(fd);
	}
	for (const CallersFile &file : files)
		close(file.fd);
	if (in != start.stdin_fd)
		close(in);
	return r;
}

namespace
{

// The environment that makes PROGRAM see FAKE as the tick rate; an empty
// environment when FAKE is null, so that the real sysconf answers.  The
// loader splits LD_PRELOAD at spaces, which a path may hold, so it names
// the libraries alone, and the loader finds them in LD_LIBRARY_PATH.
// With NEEDED_CALLS, the library that holds the program to the calls that
// it needs is preloaded too.
std::vector<std::string>
fake_env(const Program &program, const char *fake, bool needed_calls)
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

// The trace of a program's system calls that its emulator writes, and the
// list of those that its job needs, which needed_calls.cpp writes: each a
// pipe whose write end the child inherits, above the caller's files.
struct Trace {
	int log[2] = {-1, -1};
	int list[2] = {-1, -1};

	// Why the pipes cannot be had, or "".
	std::string open()
	{
		for (int *fds : {log, list}) {
			if (pipe2(fds, O_CLOEXEC) != 0)
				return std::string("pipe: ") +
				       std::strerror(errno);
			const int inherited =
			    fcntl(fds[1], F_DUPFD, last_callers_fd + 1);
			close(fds[1]);
			fds[1] = inherited;
			if (inherited < 0)
				return std::string("F_DUPFD: ") +
				       std::strerror(errno);
		}
		if (fcntl(log[1], F_SETPIPE_SZ, 1 << 20) < 0)
			return std::string("F_SETPIPE_SZ: ") +
			       std::strerror(errno);
		return "";
	}

	// The calls of the trace, after the library's list, that the list
	// does not hold, each with its arguments; or "".  TRACED says
	// whether there was a trace at all.
	std::string read(bool &traced)
	{
		const std::string marker =
		    " write(" + std::to_string(list[1]) + ",";
		const std::string allowed = drained(list);
		const std::string trace = drained(log);
		traced = !trace.empty();
		std::string unneeded;
		bool listed = false;
		for (const std::string &line : lines_with(trace, "(")) {
			// PID NAME(ARGUMENTS) = RESULT
			const size_t space = line.find(' ');
			const size_t open = line.find('(');
			if (space == std::string::npos || open < space ||
			    line.find_first_not_of("0123456789") != space)
				continue;
			if (!listed) {
				listed = line.find(marker) == space;
				continue;
			}
			const std::string name =
			    line.substr(space + 1, open - space - 1);
			const size_t comma = line.find(',', open);
			const size_t end = line.find_first_of(",)", comma + 1);
			const std::string command =
			    comma == std::string::npos
			        ? ""
			        : line.substr(comma + 1, end - comma - 1);
			if (!has_line(allowed, name) &&
			    !has_line(allowed, name + " " + command))
				unneeded += line.substr(space + 1) + "; ";
		}
		if (!listed)
			unneeded +=
			    "no list of the needed calls in the trace:\n" +
			    trace;
		return unneeded;
	}

	~Trace()
	{
		for (int fd : {log[0], log[1], list[0], list[1]})
			if (fd >= 0)
				close(fd);
	}

      private:
	// What the pipe FDS held once its write end is closed; both ends
	// are closed after.
	static std::string drained(int fds[2])
	{
		close(fds[1]);
		fds[1] = -1;
		std::string text;
		char buf[4096];
		ssize_t n;
		while ((n = ::read(fds[0], buf, sizeof buf)) > 0 ||
		       (n < 0 && errno == EINTR))
			if (n > 0)
				text.append(buf, static_cast<size_t>(n));
		close(fds[0]);
		fds[0] = -1;
		return text;
	}

	static bool has_line(const std::string &text, const std::string &line)
	{
		return ("\n" + text).find("\n" + line + "\n") !=
		       std::string::npos;
	}
};

// How an emulator is asked for its trace of the program's calls: not at
// all; by its options, where the test runs it; or by its environment,
// where the kernel runs it, through binfmt_misc, for a program that the
// test runs itself.
enum class Tracing { none, by_options, by_environment };

// The system calls beyond needed_calls.cpp's list that the probe of the
// job (calls.cpp's CALL_JOB, built as PROGRAM is) makes in the same case,
// as TICKRATE_NEEDED_CALLS_ALSO takes them: the probe is held as the
// program is, and each call that the filter traps is learnt, and the
// probe run again; or, under an emulator, all of them at once, from its
// trace.  Where the case cannot run, why, in SKIPPED.
std::string
learnt_calls(const Program &program, const char *fake, const Start &start,
    const std::vector<std::string> &env, std::string &skipped)
{
	const std::string path = std::string(program.calls) + "/job";
	Program probe = program;
	probe.path = path.c_str();
	probe.calls = nullptr;
	std::string also;
	for (int round = 0; round < 16; round++) {
		int report[2];
		if (pipe2(report, O_CLOEXEC) != 0) {
			ADD_FAILURE() << "pipe: " << std::strerror(errno);
			return also;
		}
		const int inherited =
		    fcntl(report[1], F_DUPFD, last_callers_fd + 1);
		close(report[1]);
		std::vector<std::string> probe_env = env;
		probe_env.push_back("TICKRATE_NEEDED_CALLS_ALSO=" + also);
		probe_env.push_back("TICKRATE_NEEDED_CALLS_REPORT_FD=" +
		                    std::to_string(inherited));
		const Result r =
		    run_program(probe, fake, start, {}, probe_env, true);
		if (inherited >= 0)
			close(inherited);
		std::string reported;
		char buf[256];
		ssize_t n;
		while ((n = read(report[0], buf, sizeof buf)) > 0 ||
		       (n < 0 && errno == EINTR))
			reported.append(
			    buf, n > 0 ? static_cast<size_t>(n) : 0);
		close(report[0]);
		if (!r.skipped.empty()) {
			skipped = r.skipped;
			return also;
		}
		if (!probe.emulator.empty()) {
			// NAME(FIRST,SECOND...) = RESULT; for each, as the
			// trace's reader names it: the name, and the second
			// word where there is one.
			const std::string &calls = r.unneeded_calls;
			for (size_t at = 0; at < calls.size();) {
				size_t end = calls.find("; ", at);
				if (end == std::string::npos)
					end = calls.size();
				const std::string call =
				    calls.substr(at, end - at);
				const size_t open = call.find('(');
				const size_t comma = call.find(',', open);
				also += call.substr(0, open);
				if (open != std::string::npos &&
				    comma != std::string::npos)
					also += " " + call.substr(comma + 1,
					                  call.find_first_of(
					                      ",)", comma + 1) -
					                      comma - 1);
				also += "\n";
				at = end + 2;
			}
			return also;
		}
		if (reported.empty())
			return also;
		also += reported;
	}
	ADD_FAILURE() << "the probe of the job made more system calls than "
	              << "the list holds, by more than 16: " << also;
	return also;
}

// One run of run_program's; TRACED says whether the emulator traced it.
Result
run_once(const Program &program, const char *fake, const Start &start,
    Fault fault, const std::vector<std::string> &env, bool needed_calls,
    Tracing tracing, bool &traced)
{
	std::vector<std::string> full_env =
	    fake_env(program, fake, needed_calls);
	full_env.insert(full_env.end(), env.begin(), env.end());
	// The fake writes a byte for each query to a pipe that the child
	// inherits (a file would meet the rows' limit on file size), above
	// the caller's files, and the test counts them once the child has
	// ended.
	int queries[2] = {-1, -1};
	if (fake != nullptr) {
		if (pipe2(queries, O_CLOEXEC) != 0) {
			ADD_FAILURE() << "pipe: " << std::strerror(errno);
			return {};
		}
		const int inherited =
		    fcntl(queries[1], F_DUPFD, last_callers_fd + 1);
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
	Exec exec = on_processor(program, program.path, {program.name});
	if (fault.syscall != nullptr && !program.native_launcher) {
		exec = on_processor(program, program.fail_syscall,
		    {"fail_syscall", fault.syscall, std::to_string(fault.error),
		        program.path});
	} else if (fault.syscall != nullptr) {
		// This machine's launcher runs the emulator, which gives the
		// program its environment, so that no loader of this machine
		// meets the program's libraries.
		Exec emulated = exec;
		exec = {program.fail_syscall,
		    {"fail_syscall", fault.syscall, std::to_string(fault.error),
		        in_path(emulated.path)}};
		for (const std::string &variable : full_env)
			exec.argv.insert(exec.argv.end(), {"-E", variable});
		exec.argv.insert(exec.argv.end(), emulated.argv.begin() + 1,
		    emulated.argv.end());
		full_env.clear();
	}
	// Under an emulator, which refuses the library's filter, the
	// emulator traces the program's calls instead, into a pipe (a file
	// would meet the rows' limit on file size) that is roomy enough for
	// the whole trace, and the library lists the calls that it allows.
	Trace trace;
	if (tracing != Tracing::none) {
		// It opens its trace on the lowest free descriptor.
		if (start.stdout_to->none || start.stderr_to->none) {
			Result r;
			r.skipped = "the emulator's trace would take the "
			            "descriptor that the case leaves closed";
			return r;
		}
		const std::string why = trace.open();
		if (!why.empty()) {
			ADD_FAILURE() << why;
			return {};
		}
		full_env.push_back("TICKRATE_NEEDED_CALLS_FD=" +
		                   std::to_string(trace.list[1]));
		const std::string log =
		    "/dev/fd/" + std::to_string(trace.log[1]);
		if (tracing == Tracing::by_options)
			exec.argv.insert(
			    exec.argv.begin() + 1, {"-strace", "-D", log});
		else
			full_env.insert(full_env.end(),
			    {"QEMU_STRACE=1", "QEMU_LOG_FILENAME=" + log});
	}
	Result r = run(exec, full_env, start);
	if (trace.log[0] >= 0)
		r.unneeded_calls = trace.read(traced);
	// The launcher, or the library, says so where no filter can be had:
	// for a processor that seccomp.h does not know, or where not even a
	// filter that allows every call is, as under an emulator, which
	// refuses a program's seccomp.  Where that one is and the fixture's
	// own is not, the fixture's filter is wrong.
	for (const char *fixture : {"fail_syscall: ", "needed_calls: "}) {
		if (r.err.rfind(fixture, 0) != 0)
			continue;
		const std::string said = r.err.substr(0, r.err.find('\n'));
		if (r.ending == exited(cannot_filter))
			r.skipped = said;
		else if (r.ending == exited(wrong_filter))
			ADD_FAILURE() << said;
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

} // namespace

Result
run_program(const Program &program, const char *fake, const Start &start,
    Fault fault, const std::vector<std::string> &caller_env, bool needed_calls)
{
	std::vector<std::string> env = caller_env;
	if (needed_calls && program.calls != nullptr &&
	    fault.syscall == nullptr) {
		std::string skipped;
		const std::string also =
		    learnt_calls(program, fake, start, env, skipped);
		if (!skipped.empty()) {
			Result r;
			r.skipped = skipped;
			return r;
		}
		env.push_back("TICKRATE_NEEDED_CALLS_ALSO=" + also);
	}
	const bool named = !program.emulator.empty();
	bool traced = false;
	Result r = run_once(program, fake, start, fault, env, needed_calls,
	    needed_calls && named && fault.syscall == nullptr
	        ? Tracing::by_options
	        : Tracing::none,
	    traced);
	if (!needed_calls || !(r.ending == exited(cannot_filter)) ||
	    fault.syscall != nullptr || named)
		return r;
	// Where stderr is not the test's pipe, the library cannot say why it
	// has no filter: a plain run with it asks.
	std::string why = r.skipped;
	if (why.empty() && start.stderr_to != &read_pipe)
		why = run_once(
		    program, fake, {}, {}, env, true, Tracing::none, traced)
		          .skipped;
	if (why.empty() ||
	    why.find("no audit architecture") != std::string::npos) {
		r.skipped = why;
		return r;
	}
	// Not even a filter that allows every call: the kernel may run the
	// program through an emulator that the build was not told of, as
	// binfmt_misc runs qemu.  qemu's own trace, asked for by its
	// environment, then holds it to its calls, as where it is named.
	Result by_qemu = run_once(program, fake, start, fault, env, true,
	    Tracing::by_environment, traced);
	if (traced)
		return by_qemu;
	// A case that leaves a descriptor closed, which the trace would
	// take, skips where a plain run shows that there is a trace.
	if (!by_qemu.skipped.empty())
		run_once(program, fake, {}, {}, env, true,
		    Tracing::by_environment, traced);
	if (traced)
		return by_qemu;
	r.skipped = why + "; and no emulator's trace came (QEMU_STRACE)";
	return r;
}

std::string
readelf(const char *option, const Program &program)
{
	const Result r =
	    run({READELF_PATH, {"readelf", "-W", option, program.path}}, {});
	EXPECT_EQ(r.ending, exited(0)) << r.err;
	return r.out;
}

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
