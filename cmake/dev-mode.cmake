# The maintainer's checks, which TICKRATE_DEVELOPER_MODE adds to the tests:
# the rows of tests/checks, with the tools of tests/check-tools, and the
# faults of tests/faults, each of which a check must be shown to fail on.
# A packager's build, which runs the tests of the product alone, needs none
# of their tools.

# The checks of what git holds need a checkout; an unpacked source tarball
# is none.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(tickrate_checkout TRUE)
else()
  set(tickrate_checkout FALSE)
endif()

# The tools, required all: a check is never left out because its tool is.
set(tickrate_missing_tools)
tickrate_rows(rows ${PROJECT_SOURCE_DIR}/tests/check-tools)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 variable)
  list(GET row 1 path)
  # Outside a checkout git is looked for, for the faults, but not required.
  set(required TRUE)
  if(variable STREQUAL "GIT_EXECUTABLE" AND NOT tickrate_checkout)
    set(required FALSE)
  endif()
  if(path MATCHES "/")
    get_filename_component(folder ${path} DIRECTORY)
    get_filename_component(file ${path} NAME)
    find_library(${variable} NAMES ${file} PATH_SUFFIXES ${folder})
  else()
    find_program(${variable} ${path})
  endif()
  if(NOT ${variable} AND required)
    string(APPEND tickrate_missing_tools "\n  ${path}")
  endif()
endforeach()
if(tickrate_missing_tools)
  message(FATAL_ERROR "The maintainer's checks (TICKRATE_DEVELOPER_MODE) need "
      "what was not found:${tickrate_missing_tools}\n"
      "sh tools/install-deps check installs them all, the build dependencies "
      "of debian/control under the build profile pkg.tickrate.check.")
endif()

# The release agrees with itself, as cmake/changelog.cmake says, read by
# dpkg-parsechangelog, which the tools above include.
include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
tickrate_check_release(${PROJECT_SOURCE_DIR} ${PROJECT_NAME} ${PROJECT_VERSION})

# The words that a row's arguments may name, besides the tools.
set(source ${PROJECT_SOURCE_DIR})
set(build ${PROJECT_BINARY_DIR})
set(programs ${tickrate_programs_dir})
set(tarball ${PROJECT_BINARY_DIR}/release/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz)
if(BUILD_TESTING)
  set(fake $<TARGET_FILE:fake_sysconf-${tickrate_first_program}>)
endif()

# The checks.  Each one's command, and what it needs, are kept for the
# faults that it is shown (tickrate_check_NAME and tickrate_needs_NAME).
# Those that this build leaves out, and the paths that their commands name,
# are written to checks-left-out.txt, one NAME<TAB>WORD a line, for the
# checks check, which would otherwise find their scripts unrun.
set(tickrate_left_out)
set(left_out_words)
tickrate_rows(rows ${PROJECT_SOURCE_DIR}/tests/checks)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name script needs labels cost timeout)
  string(REPLACE "," ";" needs "${needs}")
  set(shell sh)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${script})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${script} first LIMIT_COUNT 1)
    if(first MATCHES "bash")
      set(shell bash)
    endif()
  endif()
  string(CONFIGURE "${row}" arguments @ONLY)
  set(command ${shell} ${PROJECT_SOURCE_DIR}/${script} ${arguments})
  if(("git" IN_LIST needs AND NOT tickrate_checkout)
      OR ("tests" IN_LIST needs AND NOT BUILD_TESTING))
    list(APPEND tickrate_left_out ${name})
    foreach(word IN LISTS command)
      string(APPEND left_out_words "${name}\t${word}\n")
    endforeach()
    continue()
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set(tickrate_check_${name} ${command})
  set(tickrate_needs_${name} ${needs})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(NOT labels STREQUAL "-")
    string(REPLACE "," ";" labels "${labels}")
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  if(NOT cost STREQUAL "-")
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
  if(NOT timeout STREQUAL "-")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  endif()
  if("git" IN_LIST needs)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
        "GIT_DIR=unset:;GIT_WORK_TREE=unset:;GIT_INDEX_FILE=unset:")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/checks-left-out.txt "${left_out_words}")
if(tickrate_left_out)
  list(JOIN tickrate_left_out ", " tickrate_left_out)
  message(STATUS "Leaving out the checks ${tickrate_left_out}, and their "
      "faults: they need git and a checkout, or the tests of the product, "
      "which this build lacks")
endif()

# The release check leaves the tarball for the two that build packages from
# it, which then run beside each other and beside the rest.
if(TEST release)
  set_tests_properties(release PROPERTIES FIXTURES_SETUP tickrate_tarball)
  set_tests_properties(release-packages release-quilt PROPERTIES
      FIXTURES_REQUIRED tickrate_tarball)
endif()

# The autopkgtests check builds the tests of the product and runs their
# table, as a testbed does, and so does each of its faults.  It takes two
# processors, as cmake --build and ctest are told by their own variables:
# so it takes half the time alone, and the jobs of a preset beside it leave
# it those two, which holds its timeout on a loaded machine.  Its runs,
# and its faults', share one folder of the build and one compiler cache,
# and so go one at a time.
if(TEST autopkgtests)
  set_tests_properties(autopkgtests PROPERTIES PROCESSORS 2
      ENVIRONMENT "CMAKE_BUILD_PARALLEL_LEVEL=2;CTEST_PARALLEL_LEVEL=2"
      RESOURCE_LOCK tickrate_autopkgtests)
endif()

# Each fault, for its check where this build has it, wherever git is: the
# copy that tests/fault.sh makes is a git repository of its own, so an
# unpacked tarball runs them too.
set(rows)
if(GIT_EXECUTABLE)
  tickrate_rows(rows ${PROJECT_SOURCE_DIR}/tests/faults)
else()
  message(STATUS "Leaving out the faults of tests/faults: tests/fault.sh "
      "commits each into a repository of its own with git, which was not "
      "found (sh tools/install-deps check installs it)")
endif()
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(POP_FRONT row name check mode says edit)
  if(NOT TEST ${check})
    continue()
  endif()
  add_test(NAME fault-${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fault.sh
          ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${mode} ${says} ${edit}
          ${tickrate_check_${check}})
  set_tests_properties(fault-${name} PROPERTIES LABELS source
      ENVIRONMENT_MODIFICATION
      "GIT_DIR=unset:;GIT_WORK_TREE=unset:;GIT_INDEX_FILE=unset:")
  foreach(property IN ITEMS ENVIRONMENT TIMEOUT COST PROCESSORS RESOURCE_LOCK)
    get_test_property(${check} ${property} value)
    if(value)
      set_tests_properties(fault-${name} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endforeach()
