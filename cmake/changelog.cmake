# The newest entry of packaging/changelog is the one source of three facts:
# the version that is being built, which must be project()'s; the
# maintainer, in its closing line; and the date of the release, in the same
# line, which must be the manual page's and is the time stamp of what the
# package holds.  Sets tickrate_maintainer and tickrate_release_epoch.
set(tickrate_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(tickrate_page ${PROJECT_SOURCE_DIR}/man/tickrate.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tickrate_changelog} ${tickrate_page})

file(STRINGS ${tickrate_changelog} tickrate_changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." tickrate_version_pattern ${PROJECT_VERSION})
if(NOT tickrate_changelog_top MATCHES "^tickrate \\(${tickrate_version_pattern}\\) ")
  message(FATAL_ERROR
      "packaging/changelog: the newest entry is not for ${PROJECT_VERSION}: "
      "${tickrate_changelog_top}")
endif()

file(STRINGS ${tickrate_changelog} tickrate_changelog_trailer
    REGEX "^ -- " LIMIT_COUNT 1)
if(NOT tickrate_changelog_trailer MATCHES "^ -- (.+ <[^>]+>)  (.+)$")
  message(FATAL_ERROR
      "packaging/changelog: the newest entry has no ' -- NAME <ADDRESS>  DATE' "
      "line: ${tickrate_changelog_trailer}")
endif()
set(tickrate_maintainer "${CMAKE_MATCH_1}")
execute_process(COMMAND date -u -d "${CMAKE_MATCH_2}" "+%s %F"
    OUTPUT_VARIABLE tickrate_release
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE " " ";" tickrate_release "${tickrate_release}")
list(GET tickrate_release 0 tickrate_release_epoch)
list(GET tickrate_release 1 tickrate_release_day)

file(STRINGS ${tickrate_page} tickrate_page_title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT tickrate_page_title MATCHES "^\\.TH [^ ]+ [^ ]+ ${tickrate_release_day} ")
  message(FATAL_ERROR
      "man/tickrate.1: the date in its .TH line is not ${tickrate_release_day}, "
      "that of the newest entry in packaging/changelog: ${tickrate_page_title}")
endif()
