// What the seccomp filters of the test fixtures need to know of the
// processor that they are built for, from the compiler, the target's own
// headers and tools/processors: its audit architecture, which a filter
// checks before it trusts a system call's number, and where the low 32
// bits of an argument are.  On a processor that this does not know,
// audit_arch is 0, and a fixture says that it cannot run.

#ifndef TICKRATE_TESTS_SECCOMP_H
#define TICKRATE_TESTS_SECCOMP_H

#include <cstddef>

#include <linux/audit.h>
#include <linux/seccomp.h>

// The first row of tools/processors whose macros hold gives it.
#include "audit_arch.h"
constexpr unsigned int audit_arch = TICKRATE_AUDIT_ARCH;

constexpr unsigned int arch_offset = offsetof(struct seccomp_data, arch);
constexpr unsigned int nr_offset = offsetof(struct seccomp_data, nr);

// The offset of the low 32 bits of argument N, which a filter compares:
// each argument is 64 bits wide, whatever the processor.
constexpr unsigned int args_offset = offsetof(struct seccomp_data, args);

constexpr unsigned int
low_word_of_arg(unsigned int n)
{
	return args_offset + 8 * n +
	       (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
}

// The status with which a fixture says that this machine cannot install
// its filter, with the reason on stderr, so that the case is skipped.
constexpr int cannot_filter = 77;

#endif
