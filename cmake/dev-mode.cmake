# The maintainer's checks, which TICKRATE_DEVELOPER_MODE adds to the tests:
# the functions that tests/checks.cmake declares them with, their tools and
# the faults that each check must be shown to fail on, and what configure
# makes of those declarations.  A packager's build, which runs the tests of
# the product alone, needs none of their tools.

# The checks of what git holds need a checkout; an unpacked source tarball
# is none.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(tickrate_checkout TRUE)
else()
  set(tickrate_checkout FALSE)
endif()

# tickrate_declared(WHAT NAME): stops configure where tests/checks.cmake
# declares the WHAT NAME twice, and else records it.
function(tickrate_declared what name)
  get_property(declared GLOBAL PROPERTY tickrate_${what}s)
  if(name IN_LIST declared)
    message(FATAL_ERROR "tests/checks.cmake: the ${what} ${name} is declared "
        "twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY tickrate_${what}s ${name})
endfunction()

# tickrate_check_tool(VARIABLE FILE): a tool of the checks, found into the
# cache variable VARIABLE; one that is not found stops configure once every
# tool is declared (tickrate_missing_tools), so that no check is left out on
# a machine that lacks its tool.
function(tickrate_check_tool variable path)
  if(ARGC GREATER 2)
    message(FATAL_ERROR "tests/checks.cmake: the tool ${variable} has words "
        "that tickrate_check_tool does not take: ${ARGN}")
  endif()
  tickrate_declared(tool ${variable})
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
    set_property(GLOBAL APPEND_STRING PROPERTY tickrate_missing_tools
        "\n  ${path}")
  endif()
endfunction()

# tickrate_check(NAME SCRIPT [NEEDS WHAT...] [LABELS LABEL...] [COST SECONDS]
#     [TIMEOUT SECONDS] [PROCESSORS N] [RESOURCE_LOCK NAME] [ARGS WORD...]):
# the test NAME, as tests/checks.cmake says.  Its command is kept for its
# faults (tickrate_command_NAME); one that this build leaves out is named,
# with the words of its command, in checks-left-out.txt, one NAME<TAB>WORD
# a line, for the checks check, which would otherwise find its script
# unrun.
function(tickrate_check name script)
  cmake_parse_arguments(PARSE_ARGV 2 check ""
      "COST;TIMEOUT;PROCESSORS;RESOURCE_LOCK" "NEEDS;LABELS;ARGS")
  set(says "tests/checks.cmake: the check ${name}")
  if(check_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${says} has words that no keyword of "
        "tickrate_check takes: ${check_UNPARSED_ARGUMENTS}")
  endif()
  # ARGS may be left empty by an empty variable.
  list(REMOVE_ITEM check_KEYWORDS_MISSING_VALUES ARGS)
  if(check_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${says} gives no value to "
        "${check_KEYWORDS_MISSING_VALUES}")
  endif()
  # A keyword misspelt after NEEDS or LABELS would be one of their values.
  foreach(need IN LISTS check_NEEDS)
    if(NOT need MATCHES "^(git|tests)$")
      message(FATAL_ERROR "${says} needs '${need}', which is neither git nor "
          "tests, nor a keyword of tickrate_check")
    endif()
  endforeach()
  foreach(label IN LISTS check_LABELS)
    if(NOT label MATCHES "^[a-z][a-z0-9-]*$")
      message(FATAL_ERROR "${says} has the label '${label}', which is no "
          "label in lower case, nor a keyword of tickrate_check")
    endif()
  endforeach()
  foreach(keyword IN ITEMS COST TIMEOUT PROCESSORS)
    if(DEFINED check_${keyword} AND NOT check_${keyword} MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${says} has the ${keyword} '${check_${keyword}}', "
          "which is no whole number")
    endif()
  endforeach()
  tickrate_declared(check ${name})

  set(shell sh)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${script})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${script} first LIMIT_COUNT 1)
    if(first MATCHES "bash")
      set(shell bash)
    endif()
  endif()
  set(command ${shell} ${PROJECT_SOURCE_DIR}/${script} ${check_ARGS})
  if(("git" IN_LIST check_NEEDS AND NOT tickrate_checkout)
      OR ("tests" IN_LIST check_NEEDS AND NOT BUILD_TESTING))
    set_property(GLOBAL APPEND PROPERTY tickrate_left_out ${name})
    foreach(word IN LISTS command)
      set_property(GLOBAL APPEND_STRING PROPERTY tickrate_left_out_words
          "${name}\t${word}\n")
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set_property(GLOBAL PROPERTY tickrate_command_${name} "${command}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(check_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${check_LABELS}")
  endif()
  if(DEFINED check_COST)
    set_tests_properties(${name} PROPERTIES COST ${check_COST})
  endif()
  if(DEFINED check_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${check_TIMEOUT})
  endif()
  # What the check runs is told its processors by cmake --build's and
  # ctest's own variables.
  if(DEFINED check_PROCESSORS)
    set_tests_properties(${name} PROPERTIES PROCESSORS ${check_PROCESSORS}
        ENVIRONMENT "CMAKE_BUILD_PARALLEL_LEVEL=${check_PROCESSORS};CTEST_PARALLEL_LEVEL=${check_PROCESSORS}")
  endif()
  if(DEFINED check_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES
        RESOURCE_LOCK ${check_RESOURCE_LOCK})
  endif()
  if("git" IN_LIST check_NEEDS)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
        "GIT_DIR=unset:;GIT_WORK_TREE=unset:;GIT_INDEX_FILE=unset:")
  endif()
endfunction()

# tickrate_fault(NAME CHECK [BUILD configure] SAYS TEXT EDIT COMMAND): the
# test fault-NAME, as tests/checks.cmake says, where this build has CHECK,
# wherever git is: the copy that tests/fault.sh makes is a git repository
# of its own, so an unpacked tarball runs them too.
function(tickrate_fault name check)
  cmake_parse_arguments(PARSE_ARGV 2 fault "" "BUILD;SAYS;EDIT" "")
  set(says "tests/checks.cmake: the fault ${name}")
  if(fault_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${says} has words that no keyword of "
        "tickrate_fault takes: ${fault_UNPARSED_ARGUMENTS}")
  endif()
  if("${fault_SAYS}" STREQUAL "" OR "${fault_EDIT}" STREQUAL "")
    message(FATAL_ERROR "${says} lacks its SAYS TEXT or its EDIT COMMAND")
  endif()
  if(NOT "${fault_BUILD}" MATCHES "^(configure)?$")
    message(FATAL_ERROR "${says} has the BUILD '${fault_BUILD}', which is not "
        "configure")
  endif()
  get_property(checks GLOBAL PROPERTY tickrate_checks)
  if(NOT check IN_LIST checks)
    message(FATAL_ERROR "${says} is for the check ${check}, which no "
        "tickrate_check before it declares")
  endif()
  tickrate_declared(fault ${name})
  if(NOT GIT_EXECUTABLE OR NOT TEST ${check})
    return()
  endif()
  if(NOT fault_BUILD)
    set(fault_BUILD -)
  endif()
  get_property(command GLOBAL PROPERTY tickrate_command_${check})
  add_test(NAME fault-${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/fault.sh
          ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${fault_BUILD}
          "${fault_SAYS}" "${fault_EDIT}" ${command})
  set_tests_properties(fault-${name} PROPERTIES LABELS source
      ENVIRONMENT_MODIFICATION
      "GIT_DIR=unset:;GIT_WORK_TREE=unset:;GIT_INDEX_FILE=unset:")
  foreach(property IN ITEMS ENVIRONMENT TIMEOUT COST PROCESSORS RESOURCE_LOCK)
    get_test_property(${check} ${property} value)
    if(value)
      set_tests_properties(fault-${name} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endfunction()

# The words that a check's arguments may name, besides the tools.
set(source ${PROJECT_SOURCE_DIR})
set(build ${PROJECT_BINARY_DIR})
set(programs ${tickrate_programs_dir})
set(tarball ${PROJECT_BINARY_DIR}/release/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz)
if(BUILD_TESTING)
  set(fake $<TARGET_FILE:fake_sysconf-${tickrate_first_program}>)
endif()

include(${PROJECT_SOURCE_DIR}/tests/checks.cmake)

# The tools, required all: a check is never left out because its tool is.
get_property(tickrate_missing_tools GLOBAL PROPERTY tickrate_missing_tools)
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

get_property(tickrate_left_out_words GLOBAL PROPERTY tickrate_left_out_words)
file(WRITE ${PROJECT_BINARY_DIR}/checks-left-out.txt "${tickrate_left_out_words}")
get_property(tickrate_left_out GLOBAL PROPERTY tickrate_left_out)
if(tickrate_left_out)
  list(JOIN tickrate_left_out ", " tickrate_left_out)
  message(STATUS "Leaving out the checks ${tickrate_left_out}, and their "
      "faults: they need git and a checkout, or the tests of the product, "
      "which this build lacks")
endif()
if(NOT GIT_EXECUTABLE)
  message(STATUS "Leaving out the faults of the checks: tests/fault.sh "
      "commits each into a repository of its own with git, which was not "
      "found (sh tools/install-deps check installs it)")
endif()
