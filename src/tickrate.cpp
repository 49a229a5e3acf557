// tickrate: print the number of clock ticks per second.
//
// A clock tick is the unit of the CPU times in /proc/PID/stat and of
// times(2).  The command line is accepted and ignored.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

// The build names each executable.  Diagnostics use that name rather than
// argv[0], which is never read and may even be empty.
#ifndef PROGRAM_NAME
#error "PROGRAM_NAME must be defined by the build"
#endif

int
main(int, char *[])
{
	const long ticks = sysconf(_SC_CLK_TCK);

	// Only -1 means failure.  Callers read this text, so it goes to
	// stdout and the status stays 0; any other value, zero or negative
	// included, is what the system answered and is printed as it is.
	if (ticks == -1)
		(void)std::printf("Error retrieve clock tick count");
	else
		(void)std::printf("ticks: %ld\n", ticks);

	// The text usually still sits in the buffer, so only an explicit
	// flush tells whether it got out.  On a terminal the line was already
	// written, and a failure there shows only in the error flag.
	if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
		(void)std::fprintf(stderr, "%s: write error: %s\n",
		    PROGRAM_NAME, std::strerror(errno));
		return 1;
	}
	return 0;
}
