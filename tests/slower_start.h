// A start a few percent slower, for the fault row of tools/cross that shows
// it a start-up over its budget: the query spins first, which changes
// neither what the program prints nor the calls that it makes.  Put into
// src/tickrate.cpp after its includes.

namespace
{

inline long
spun(long value)
{
	for (volatile int i = 0; i < 500; i = i + 1) {
	}
	return value;
}

} // namespace

#define sysconf(name) spun(sysconf(name))
