// The floor, bench/floor.cpp, with one fault in how a program is loaded,
// which a row of LoaderFaults (tickrate_test.cpp) shows the loader's rows:
// with FAULT_PREINIT, a function in .preinit_array, which runs before any
// filter or trace of the harness, and sleeps by a raw system call; with
// FAULT_INIT, code in .init; with FAULT_IFUNC, a function whose resolver
// the loader runs, by an IRELATIVE relocation.  The build links the
// executable stack's fixture with -z execstack.  None of them is run.

#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

#if defined(FAULT_PREINIT)
void
nap()
{
	timespec t = {0, 50000000};
	syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, &t, nullptr);
}

__attribute__((section(".preinit_array"), used)) void (*preinit)() = nap;
#elif defined(FAULT_INIT)
__attribute__((section(".init"), used)) void
in_init()
{
}
#elif defined(FAULT_IFUNC)
int
zero()
{
	return 0;
}

int
one()
{
	return 1;
}

// Read by the resolver, so that no compiler can tell which it returns, and
// call that in place of the ifunc.
volatile int choice = 0;
#endif

} // namespace

#if defined(FAULT_IFUNC)
extern "C" int (*tickrate_resolve())();

extern "C" __attribute__((used)) int (*tickrate_resolve())()
{
	return choice != 0 ? one : zero;
}

static int answer() __attribute__((ifunc("tickrate_resolve")));
#endif

int
main()
{
#if defined(FAULT_IFUNC)
	return answer();
#else
	return 0;
#endif
}
