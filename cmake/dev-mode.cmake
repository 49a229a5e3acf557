# The maintainer's checks, which TICKRATE_DEVELOPER_MODE adds to the tests:
# the header of each one's script says what it checks.  A packager's
# build, which runs the tests of the product alone, needs none of their
# tools.

# The release agrees with itself, as cmake/changelog.cmake says.
include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
tickrate_check_release(${PROJECT_SOURCE_DIR} ${PROJECT_NAME} ${PROJECT_VERSION})

# The checks of what git holds need a checkout; an unpacked source tarball
# is none.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(tickrate_checkout TRUE)
else()
  set(tickrate_checkout FALSE)
  message(STATUS "Leaving out the release*, format, shellcheck, executable and readme-install checks: "
      "${PROJECT_SOURCE_DIR} is not a git checkout, and they need git")
endif()

# tickrate_tool(VARIABLE PROGRAM PACKAGE): find PROGRAM, and name it and the
# Debian PACKAGE that has it where it is missing.  Every tool is required,
# so that no check is left out on a machine that lacks its tool.  These
# lines, with those of tickrate_library, are the one list of the tools:
# tools/install-deps reads the packages from them, one call a line.
set(tickrate_missing_tools)
function(tickrate_tool variable program package)
  find_program(${variable} ${program})
  if(NOT ${variable})
    set(tickrate_missing_tools
        "${tickrate_missing_tools}\n  ${program}, from the package ${package}"
        PARENT_SCOPE)
  endif()
endfunction()
# tickrate_library(VARIABLE FOLDER/FILE PACKAGE): the same for a library
# that a check preloads, the file FILE in the folder FOLDER of a library
# folder.
function(tickrate_library variable path package)
  get_filename_component(folder ${path} DIRECTORY)
  get_filename_component(file ${path} NAME)
  find_library(${variable} NAMES ${file} PATH_SUFFIXES ${folder})
  if(NOT ${variable})
    set(tickrate_missing_tools
        "${tickrate_missing_tools}\n  ${path}, from the package ${package}"
        PARENT_SCOPE)
  endif()
endfunction()
tickrate_tool(CLANG_FORMAT_EXECUTABLE clang-format clang-format)
tickrate_tool(SHELLCHECK_EXECUTABLE shellcheck shellcheck)
tickrate_tool(MANDOC_EXECUTABLE mandoc mandoc)
tickrate_tool(MAN_EXECUTABLE man man-db)
tickrate_tool(DPKG_BUILDPACKAGE_EXECUTABLE dpkg-buildpackage dpkg-dev)
tickrate_tool(DH_EXECUTABLE dh debhelper)
tickrate_tool(LINTIAN_EXECUTABLE lintian lintian)
tickrate_tool(VALGRIND_EXECUTABLE valgrind valgrind)
tickrate_tool(CLANGXX_EXECUTABLE clang++ clang)
tickrate_tool(EATMYDATA_EXECUTABLE eatmydata eatmydata)
# The README's commands for a distribution's package start its changelog.
tickrate_tool(DCH_EXECUTABLE dch devscripts)
# faketime's own command needs POSIX shared memory, which a user in a plain
# chroot may not have (/dev/shm a folder of root's); its library, preloaded
# as its manual allows, needs none.
tickrate_library(LIBFAKETIME_LIBRARY faketime/libfaketime.so.1 libfaketime)
if(tickrate_checkout)
  tickrate_tool(GIT_EXECUTABLE git git)
endif()
if(tickrate_missing_tools)
  message(FATAL_ERROR "The maintainer's checks (TICKRATE_DEVELOPER_MODE) need "
      "what was not found:${tickrate_missing_tools}\n"
      "sh tools/install-deps check installs them all.")
endif()

# CI's own script, run from a scratch tree with stubs.
add_test(NAME ci-run
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/ci-run.sh ${PROJECT_SOURCE_DIR})

# Configure with no preset: the build type that it gives, and another
# processor or system, which clang and CMAKE_SYSTEM_NAME play.
add_test(NAME configure
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/configure.sh
        ${PROJECT_BINARY_DIR} ${CLANGXX_EXECUTABLE})
set_tests_properties(configure PROPERTIES TIMEOUT 120 COST 5)

add_test(NAME manpage
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/manpage.sh
        ${PROJECT_SOURCE_DIR}/man/tickrate.1)

add_test(NAME package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package.sh
        ${PROJECT_BINARY_DIR} ${tickrate_programs_dir}/programs.txt)
set_tests_properties(package PROPERTIES TIMEOUT 300 COST 15)

# What each test preset runs, by the labels and names of this build's
# tests, and what the CI presets choose, whatever compiler this build has:
# a run with either compiler says the same.  It skips where this build has
# no tests of the product to apply the filters to.
add_test(NAME presets
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/presets.sh
        ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(presets PROPERTIES TIMEOUT 120 COST 4 SKIP_RETURN_CODE 77)

# Instructions, not time: deterministic, so a firm check.  It skips where
# the processor has no budget.
add_test(NAME startup-budget
    COMMAND bash ${PROJECT_SOURCE_DIR}/bench/startup --budget
        ${tickrate_programs_dir} ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(startup-budget PROPERTIES
    TIMEOUT 120 COST 2 SKIP_RETURN_CODE 77)
# And the verdict that it trusts, against programs that cost more.
add_test(NAME startup-over-budget
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/startup-over-budget.sh
        ${tickrate_programs_dir} ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(startup-over-budget PROPERTIES TIMEOUT 120 COST 2)

if(tickrate_checkout)
  # The release check leaves the tarball for the two that build packages
  # from it, which then run beside each other and beside the rest.
  set(tickrate_release_dir ${PROJECT_BINARY_DIR}/release)
  set(tickrate_tarball
      ${tickrate_release_dir}/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz)
  add_test(NAME release
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/release.sh
          ${PROJECT_BINARY_DIR} ${GIT_EXECUTABLE} ${tickrate_release_dir})
  add_test(NAME release-packages
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/release-packages.sh
          ${PROJECT_BINARY_DIR} ${tickrate_tarball} ${LIBFAKETIME_LIBRARY})
  add_test(NAME release-quilt
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/release-quilt.sh
          ${PROJECT_BINARY_DIR} ${tickrate_tarball} ${EATMYDATA_EXECUTABLE})
  set_tests_properties(release PROPERTIES FIXTURES_SETUP tickrate_tarball)
  set_tests_properties(release-packages release-quilt PROPERTIES
      FIXTURES_REQUIRED tickrate_tarball)
  add_test(NAME release-refusals
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/release-refusals.sh
          ${PROJECT_BINARY_DIR} ${GIT_EXECUTABLE})
  add_test(NAME shellcheck
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/shellcheck.sh
          ${PROJECT_SOURCE_DIR} ${GIT_EXECUTABLE})
  add_test(NAME format
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/format.sh
          ${PROJECT_SOURCE_DIR} ${GIT_EXECUTABLE} ${CLANG_FORMAT_EXECUTABLE})
  add_test(NAME executable
      COMMAND sh ${PROJECT_SOURCE_DIR}/tests/executable.sh
          ${PROJECT_SOURCE_DIR} ${GIT_EXECUTABLE})
  # git works on the checkout that its command line names, whatever a
  # caller or a hook exported.
  set_tests_properties(release release-refusals shellcheck format executable
      PROPERTIES ENVIRONMENT_MODIFICATION
      "GIT_DIR=unset:;GIT_WORK_TREE=unset:;GIT_INDEX_FILE=unset:")
  set_tests_properties(release PROPERTIES TIMEOUT 300 COST 60)
  set_tests_properties(release-packages release-quilt PROPERTIES
      TIMEOUT 600 COST 30)
  set_tests_properties(release-refusals PROPERTIES TIMEOUT 300 COST 20)
  set_tests_properties(shellcheck PROPERTIES COST 3)
  add_test(NAME readme-install
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/readme-install.sh
          ${PROJECT_SOURCE_DIR} ${GIT_EXECUTABLE})
  set_tests_properties(readme-install PROPERTIES TIMEOUT 120)
  set_tests_properties(release release-packages release-quilt release-refusals
      shellcheck format executable readme-install PROPERTIES LABELS source)
endif()

# These check the source, and the packages, which debhelper builds with
# Debian's default compiler whatever the build's: the ci-clang test preset
# leaves the label out, since they would repeat the ci preset's runs.
set_tests_properties(manpage package presets ci-run configure
    startup-over-budget PROPERTIES LABELS source)
