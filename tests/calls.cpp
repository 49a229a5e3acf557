// The probes of the program's job: each makes one of the calls that the
// job makes, as the job makes it, and no other, so that its imports, less
// those of the probe that makes none (CALL_NONE), are the names by which
// this compile line and C library spell that call: printf may be printf,
// __printf_chk, __printf_chkieee128, __printfieee128, or __vprintf_chk
// with the stack protector.  tests/CMakeLists.txt builds each with each
// program's own compile line, for its processor, and the imports' case
// holds the program to them.  Each call stands alone, its argument taken
// from the command line so that the compiler folds nothing away: the job,
// stated call by call, not the program's code.  CALL_JOB makes them all,
// for the system calls that the C library makes for the job, which the
// harness adds to needed_calls.cpp's list.  With a FAULT_ macro, it is the
// fixture of that fault, which tickrate_test.cpp's JobFaults show the
// rows that must reject it.

// The unfortified probes, the line's call as it is without
// _FORTIFY_SOURCE, take it back here, before any header reads it, after
// whatever the compile line gave.
#ifdef UNFORTIFIED
#undef _FORTIFY_SOURCE
#endif

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int
main([[maybe_unused]] int argc, char **)
{
#if defined CALL_SYSCONF
	// The query.
	return sysconf(_SC_CLK_TCK) == -1;
#elif defined CALL_PRINTF
	// The line, and the text of a failed query, with their own formats.
	if (argc > 1)
		return std::printf("Error retrieve clock tick count") < 0;
	return std::printf("ticks: %ld\n", static_cast<long>(argc)) < 0;
#elif defined CALL_FCLOSE
	// The close of stdout that flushes the line.
	return std::fclose(stdout) == EOF;
#elif defined CALL_PERROR
	// The diagnostic.
	std::perror("tickrate: write error");
	return 1;
#elif defined CALL_JOB
	// The whole job, for the system calls that the C library makes for
	// it in a case: the calls above, one after the other, and the
	// diagnostic where the line or the close failed.
#if defined FAULT_CONSTANT
	const long rate = 100;
#elif defined FAULT_GETENV
	const long rate = std::getenv("HZ") != nullptr
	                      ? std::atol(std::getenv("HZ"))
	                      : sysconf(_SC_CLK_TCK);
#else
	const long rate = sysconf(_SC_CLK_TCK);
#endif
#if defined FAULT_FSYNC
	fsync(STDOUT_FILENO);
#endif
	const int printed = rate == -1
	                        ? std::printf("Error retrieve clock tick count")
	                        : std::printf("ticks: %ld\n", rate);
	if (printed >= 0 && std::fclose(stdout) == 0)
		return 0;
	std::perror("tickrate: write error");
	return 1;
#elif defined CALL_NONE
	return argc > 1;
#else
#error "the build names the call that the probe makes: CALL_NAME"
#endif
}
