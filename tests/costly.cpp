// A program that costs more than the start-up budget allows, for the check
// of bench/startup's own verdict.  It only counts, which adds some 21000
// instructions built by clang and 35000 by g++, the same on any machine, as
// a call that reads files (syslog and its time zone) would not: 1.2 to 1.35
// times the floor of either processor, well over its budget and well under
// one loosened to 1.5.
int
main()
{
	for (volatile int i = 0; i < 7000; i = i + 1) {
	}
	return 0;
}
