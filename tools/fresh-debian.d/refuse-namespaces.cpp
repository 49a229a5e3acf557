// Runs a program that may make no namespace, as Docker's and podman's
// default seccomp profiles run a container:
//
//   refuse-namespaces PROGRAM [ARG...]
//
// unshare(2), setns(2), and clone(2) with a CLONE_NEW* flag fail with
// EPERM; clone3(2), whose flags are out of a filter's reach, fails with
// ENOSYS, and libc falls back on clone(2).  So in x86-64 and i386
// processes alike, for the program and all that it runs.  The filter is
// installed by root without no_new_privs, as a container runtime does, so
// that setuid programs such as sudo still work; tools/fresh-debian builds
// it, and its README root's hook, readme-root, runs each step under it.

#include <cerrno>
#include <cstddef>
#include <cstdio>

// nr64_NAME and nr32_NAME, the numbers of the calls in asm/unistd_64.h and
// asm/unistd_32.h, which tools/fresh-debian writes into this header.
#include "namespace_calls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

int
main(int argc, char *argv[])
{
	if (argc < 2) {
		(void)std::fprintf(
		    stderr, "usage: refuse-namespaces PROGRAM [ARG...]\n");
		return 2;
	}

	// x32's calls are x86-64's with a high bit set, which is masked off.
	// clone's flags are its first argument on both, compared in their low
	// 32 bits, where the CLONE_NEW* flags are.
	constexpr unsigned int x32_bit = 0x40000000;
	constexpr unsigned int new_namespace =
	    CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
	    CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
	constexpr unsigned int arch = offsetof(struct seccomp_data, arch);
	constexpr unsigned int nr = offsetof(struct seccomp_data, nr);
	constexpr unsigned int flags = offsetof(struct seccomp_data, args);
	struct sock_filter filter[] = {
	    /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch),
	    /* 1 */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 6),
	    /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
	    /* 3 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~x32_bit),
	    /* 4 unshare */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr64_unshare, 12, 0),
	    /* 5 setns */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr64_setns, 11, 0),
	    /* 6 clone3 */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr64_clone3, 11, 0),
	    /* 7 clone */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr64_clone, 6, 8),
	    /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 7),
	    /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
	    /* 10 unshare */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr32_unshare, 6, 0),
	    /* 11 setns */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr32_setns, 5, 0),
	    /* 12 clone3 */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr32_clone3, 5, 0),
	    /* 13 clone */
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr32_clone, 0, 2),
	    /* 14 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags),
	    /* 15 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, new_namespace, 1, 0),
	    /* 16 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    /* 17 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
	    /* 18 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
	};
	const struct sock_fprog program = {
	    static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
	    filter};

	// Without no_new_privs, installing a filter takes CAP_SYS_ADMIN, which
	// root has until the program drops it.
	if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
		std::perror("refuse-namespaces: seccomp");
		return 125;
	}
	execvp(argv[1], argv + 1);
	std::perror("refuse-namespaces: exec");
	return 127;
}
