# The newest entry of debian/changelog is the one source of two facts: the
# version that is being released, which must be project()'s (the packages
# are native, so their version is the release's); and the day of the
# release, in its closing line, which must be the manual page's.
# dpkg-buildpackage takes the time stamps of the packages from the same
# line.
set(tickrate_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set(tickrate_page ${PROJECT_SOURCE_DIR}/man/tickrate.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tickrate_changelog} ${tickrate_page})

file(STRINGS ${tickrate_changelog} tickrate_changelog_top LIMIT_COUNT 1)
string(REPLACE "." "\\." tickrate_version_pattern ${PROJECT_VERSION})
if(NOT tickrate_changelog_top MATCHES
    "^${PROJECT_NAME} \\(${tickrate_version_pattern}\\) ")
  message(FATAL_ERROR
      "debian/changelog: the newest entry is not for ${PROJECT_VERSION}: "
      "${tickrate_changelog_top}")
endif()

file(STRINGS ${tickrate_changelog} tickrate_changelog_trailer
    REGEX "^ -- " LIMIT_COUNT 1)
if(NOT tickrate_changelog_trailer MATCHES "^ -- .+ <[^>]+>  (.+)$")
  message(FATAL_ERROR
      "debian/changelog: the newest entry has no ' -- NAME <ADDRESS>  DATE' "
      "line: ${tickrate_changelog_trailer}")
endif()
execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%F
    OUTPUT_VARIABLE tickrate_release_day
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)

file(STRINGS ${tickrate_page} tickrate_page_title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT tickrate_page_title MATCHES "^\\.TH [^ ]+ [^ ]+ ${tickrate_release_day} ")
  message(FATAL_ERROR
      "man/tickrate.1: the date in its .TH line is not ${tickrate_release_day}, "
      "that of the newest entry in debian/changelog: ${tickrate_page_title}")
endif()
