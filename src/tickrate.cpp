// tickrate: print the number of clock ticks per second.
//
// A clock tick is the unit of the CPU times in /proc/PID/stat and of
// times(2).  The command line is accepted and ignored.

#include <cstdio>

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

	// Only -1 means failure; any other value, zero or negative included,
	// is what the system answered and is printed as it is.  Callers match
	// the failure text byte for byte, on stdout, with no newline and
	// status 0, so it stays exactly as it is.
	int written;
	if (ticks == -1)
		written = std::printf("Error retrieve clock tick count");
	else
		written = std::printf("ticks: %ld\n", ticks);

	// The text usually still sits in the buffer, and some file systems
	// report a lost write only at close, which the close at exit would
	// ignore: so close stdout, which flushes it, and check.  On a
	// terminal, printf itself wrote the line and reports its failure.
	// tickrate(1) lists the ways that output can fail.
	if (written < 0 || std::fclose(stdout) == EOF) {
		std::perror(PROGRAM_NAME ": write error");
		return 1;
	}
	return 0;
}
