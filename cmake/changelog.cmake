# The newest entry of debian/changelog is the one source of two facts of a
# release: its version, which must be project()'s (the packages are
# native, so their version is the release's) and the one that the manual
# page's footer names; and its day, in the entry's closing line, which must
# be the manual page's.  The newest entry of NEWS, the release's notes that
# stay in the tarball when a distribution's package replaces the changelog,
# names both: "PROJECT VERSION, DAY".  dpkg-buildpackage takes the time stamps of the
# packages from the same line.
#
# The maintainer makes them agree when making a release, so the maintainer's
# builds check it: developer mode at configure, and the dist target before
# it makes the tarball.  A packager's build checks nothing of it, since a
# distribution's own entry has its own revision and date.
#
# tickrate_check_release(SOURCE_DIR PROJECT VERSION)
function(tickrate_check_release source_dir project version)
  set(changelog ${source_dir}/debian/changelog)
  set(page ${source_dir}/man/tickrate.1)
  set(news ${source_dir}/NEWS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${changelog} ${page} ${news})

  # dpkg-parsechangelog reads the entry as dpkg-buildpackage does; a
  # packager's build never gets here, so it needs no dpkg-dev.
  find_program(DPKG_PARSECHANGELOG_EXECUTABLE dpkg-parsechangelog)
  if(NOT DPKG_PARSECHANGELOG_EXECUTABLE)
    message(FATAL_ERROR "The release's bookkeeping is read by "
        "dpkg-parsechangelog, from the package dpkg-dev, which was not found")
  endif()
  execute_process(
      COMMAND ${DPKG_PARSECHANGELOG_EXECUTABLE} -l ${changelog}
      OUTPUT_VARIABLE entry
      ERROR_VARIABLE warnings
      RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "debian/changelog: dpkg-parsechangelog failed:\n${warnings}")
  endif()
  # The fields of the newest entry, as it prints them; the first line of
  # Changes is the entry's first line, as written.
  foreach(field IN ITEMS Source Version Timestamp Changes)
    set(${field} "")
    if("\n${entry}" MATCHES "\n${field}: ?([^\n]*)")
      set(${field} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT Changes AND entry MATCHES "\nChanges:\n ([^\n]*)")
    set(Changes "${CMAKE_MATCH_1}")
  endif()
  if(NOT Source STREQUAL project OR NOT Version STREQUAL version)
    message(FATAL_ERROR
        "debian/changelog: the newest entry is not for ${version}: ${Changes}")
  endif()

  # dpkg-parsechangelog gives no time stamp where the entry has no closing
  # line that it can read, and says why.
  if(NOT Timestamp MATCHES "^[0-9]+$")
    message(FATAL_ERROR
        "debian/changelog: the newest entry has no ' -- NAME <ADDRESS>  DATE' "
        "line that dpkg-parsechangelog reads:\n${warnings}")
  endif()
  execute_process(COMMAND date -u -d @${Timestamp} +%F
      OUTPUT_VARIABLE day
      OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)

  string(REPLACE "." "\\." version_pattern ${version})
  file(STRINGS ${page} title REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT title MATCHES "^\\.TH [^ ]+ [^ ]+ ${day} ")
    message(FATAL_ERROR
        "man/tickrate.1: the date in its .TH line is not ${day}, "
        "that of the newest entry in debian/changelog: ${title}")
  endif()
  # The footer names the program and its version (the fourth field), where
  # a user finds it: the program takes no option that would print it.
  if(NOT title MATCHES "^\\.TH [^ ]+ [^ ]+ [^ ]+ \"${project} ${version_pattern}\" ")
    message(FATAL_ERROR
        "man/tickrate.1: the footer in its .TH line does not name "
        "\"${project} ${version}\", the version of the newest entry in "
        "debian/changelog: ${title}")
  endif()

  # An entry begins at a line that starts with the project's name.
  file(STRINGS ${news} entry REGEX "^${project} " LIMIT_COUNT 1)
  if(NOT entry STREQUAL "${project} ${version}, ${day}")
    message(FATAL_ERROR
        "NEWS: the newest entry is not \"${project} ${version}, ${day}\", "
        "the version and day of the newest entry in debian/changelog: "
        "${entry}")
  endif()
endfunction()
