// The control of the locale's cases: tickrate as a careless program would
// write it, which takes the locale from the environment, groups the digits
// as the locale says and reports a write error in the locale's language.
// That it prints otherwise in a locale shows that the locale the test made
// works, and so that tickrate, which must print the same there as in C, is
// really tested.

#include <clocale>
#include <cstdio>

#include <unistd.h>

int
main()
{
	std::setlocale(LC_ALL, "");
	const long ticks = sysconf(_SC_CLK_TCK);
	if (std::printf("ticks: %'ld\n", ticks) < 0 ||
	    std::fclose(stdout) == EOF) {
		std::perror("careless: write error");
		return 1;
	}
	return 0;
}
