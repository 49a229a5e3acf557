# The Debian package, made by `cpack` (or the package presets) from the
# install rules.
set(CPACK_PACKAGE_NAME tickrate)
set(CPACK_PACKAGE_VENDOR "The tickrate developers")
set(CPACK_PACKAGE_CONTACT "${TICKRATE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "report the system's clock-tick rate, for 64-bit and 32-bit programs")
# Wrapped here: CPack keeps the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION [[
tickrate prints how many clock ticks make a second, as sysconf(3) reports
it for _SC_CLK_TCK; on most systems the answer is 100. A clock tick is the
unit of the CPU times in /proc/PID/stat and of times(2), so dividing those
figures by this rate gives seconds.

tickrate32, the same program built for i386, reports what a 32-bit process
is told.]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds libc6 for tickrate and libc6-i386 for tickrate32.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
