# The Debian package, made by `cpack` (or the package presets) from the
# install rules, and the source release, made by the dist target.
# What is set here reaches cpack as it is written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME tickrate)
# The newest changelog entry says who maintains the package.
set(CPACK_PACKAGE_CONTACT "${tickrate_maintainer}")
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
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds libc6 for tickrate and libc6-i386 for tickrate32.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A package is the same, byte for byte, whoever builds it, wherever and
# whenever.  Its time stamps are those of the newest changelog entry, as
# dpkg-buildpackage sets them, unless SOURCE_DATE_EPOCH says otherwise.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
    CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @tickrate_release_epoch@)
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
# Nor does the umask of whoever builds it reach the package: CPack makes
# some of what it packs with that umask applied.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/staging-modes.cmake)
set(CPACK_TICKRATE_DIRECTORY_PERMISSIONS ${tickrate_directory_permissions})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-member-modes.cmake)

# The source release is the dist target's, not CPack's.  CPack writes the
# configuration of a source package whatever it is told, and the generator
# makes a package_source target wherever that file is in the build folder,
# so it goes where no target follows it.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CMakeFiles/CPackSourceConfig.cmake)

include(CPack)

find_program(GIT_EXECUTABLE git)
add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DGIT=${GIT_EXECUTABLE}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DNAME=${PROJECT_NAME}-${PROJECT_VERSION}
        -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
        -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
    COMMENT "The source release, from the commit that is checked out"
    VERBATIM)
