// Preloaded into the program under test: answers sysconf(_SC_CLK_TCK) with
// the value in TICKRATE_FAKE_CLK_TCK and hands every other name, and that
// one when the variable is unset, to the real sysconf.  Each query of the
// rate is told by a byte written to the descriptor that
// TICKRATE_FAKE_QUERIES_FD names, where it is set, so that the test can
// count them.  The real sysconf leaves errno alone where it answers, and so
// does the fake; and where TICKRATE_FAKE_ERRNO is set, errno holds it when
// main starts, as another preloaded library may leave it (libfaketime,
// with FAKETIME unset, leaves ENOENT).

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

namespace
{

void
count_query()
{
	const char *fd = std::getenv("TICKRATE_FAKE_QUERIES_FD");
	if (fd == nullptr)
		return;
	const int saved = errno;
	if (write(std::atoi(fd), "q", 1) != 1) {
		std::perror("fake sysconf: TICKRATE_FAKE_QUERIES_FD");
		std::_Exit(125);
	}
	errno = saved;
}

__attribute__((constructor)) void
set_errno()
{
	const char *error = std::getenv("TICKRATE_FAKE_ERRNO");
	if (error != nullptr)
		errno = std::atoi(error);
}

} // namespace

extern "C" long
sysconf(int name) noexcept
{
	if (name == _SC_CLK_TCK)
		count_query();
	const char *fake = std::getenv("TICKRATE_FAKE_CLK_TCK");
	if (name == _SC_CLK_TCK && fake != nullptr) {
		// A value that does not fit this processor's long would be
		// clamped and make a test pass or fail for the wrong reason.
		const int saved = errno;
		char *end = nullptr;
		errno = 0;
		const long value = std::strtol(fake, &end, 10);
		if (errno != 0 || end == fake || *end != '\0') {
			(void)std::fprintf(stderr,
			    "fake sysconf: bad TICKRATE_FAKE_CLK_TCK '%s'\n",
			    fake);
			std::_Exit(125);
		}
		errno = saved;
		return value;
	}

	using sysconf_fn = long (*)(int) noexcept;
	auto *real = reinterpret_cast<sysconf_fn>(dlsym(RTLD_NEXT, "sysconf"));
	if (real == nullptr) {
		errno = EINVAL;
		return -1;
	}
	return real(name);
}
