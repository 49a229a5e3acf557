// What the seccomp filters of the test fixtures need to know of the
// processor that they are built for, from the compiler, the target's own
// headers and tools/processors: its audit architecture, which a filter
// checks before it trusts a system call's number, and where the low 32
// bits of an argument are; and how a fixture installs its filter.  On a
// processor that this does not know, audit_arch is 0, and a fixture says
// that it cannot run.

#ifndef TICKRATE_TESTS_SECCOMP_H
#define TICKRATE_TESTS_SECCOMP_H

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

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
// The status with which it says that its own filter was refused where one
// that allows every call was not: the filter is wrong, and the case fails.
constexpr int wrong_filter = 70;

// What became of a filter.
enum class Filtered { installed, none_allowed, ours_refused };

// Install PROGRAM, as a process that can gain no privileges may, after a
// filter of one instruction that allows every call: where that one is
// refused, no filter can be had here (qemu refuses a program's seccomp
// with EINVAL, as a kernel refuses a bad filter); where it is not, a
// refusal of PROGRAM is PROGRAM's fault.  errno says why it was refused.
inline Filtered
install_filter(const struct sock_fprog &program)
{
	struct sock_filter allow[] = {
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
	const struct sock_fprog allow_all = {1, allow};
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
	    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &allow_all) != 0)
		return Filtered::none_allowed;
	if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
		return Filtered::ours_refused;
	return Filtered::installed;
}

// Where no filter at all is allowed: whether the kernel has seccomp, as
// /proc/sys/kernel/seccomp/actions_avail shows it, in words for a reason,
// into TEXT of SIZE bytes.  A kernel that has it, and refuses nothing to a
// process that can gain no privileges, leaves an emulator that no one
// named (qemu, run by binfmt_misc) or a sandbox to refuse it.  With read(2)
// alone, before any filter, so that a handler could say it too.
inline const char *
kernels_seccomp(char *text, size_t size)
{
	static const char has[] = "the kernel has seccomp (actions_avail: ";
	static const char hasnt[] =
	    "the kernel shows no seccomp "
	    "(no /proc/sys/kernel/seccomp/actions_avail)";
	static const char after[] = "), so an emulator that the build was not "
	                            "told of, or a sandbox, refuses it";
	const int fd = open(
	    "/proc/sys/kernel/seccomp/actions_avail", O_RDONLY | O_CLOEXEC);
	if (fd < 0 || size < sizeof has + sizeof after + 1) {
		if (fd >= 0)
			close(fd);
		return hasnt;
	}
	size_t n = sizeof has - 1;
	std::memcpy(text, has, n);
	ssize_t got;
	while ((got = read(fd, text + n, size - n - sizeof after)) < 0 &&
	       errno == EINTR)
		continue;
	close(fd);
	if (got <= 0)
		return hasnt;
	n += static_cast<size_t>(got);
	while (n > 0 && text[n - 1] == '\n')
		n--;
	std::memcpy(text + n, after, sizeof after);
	return text;
}

#endif
