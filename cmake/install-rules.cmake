# What `cmake --install` puts where; the Debian package is made from the same
# rules, with the prefix /usr.
include(GNUInstallDirs)

find_program(GZIP_EXECUTABLE gzip REQUIRED)

install(TARGETS tickrate tickrate32 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(tickrate_doc ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${tickrate_doc})

# tickrate_gzip(SOURCE NAME): NAME.gz in the build's doc folder, compressed
# as Debian ships documentation; -n keeps the file name and time out, so the
# bytes depend on the text alone.
function(tickrate_gzip source name)
  add_custom_command(OUTPUT ${tickrate_doc}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${tickrate_doc}/${name}
      COMMAND ${GZIP_EXECUTABLE} -9nf ${tickrate_doc}/${name}
      DEPENDS ${source}
      VERBATIM)
endfunction()

tickrate_gzip(${PROJECT_SOURCE_DIR}/man/tickrate.1 tickrate.1)
tickrate_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
add_custom_target(tickrate_doc ALL
    DEPENDS ${tickrate_doc}/tickrate.1.gz ${tickrate_doc}/changelog.gz)

# One page serves both programs.
file(CREATE_LINK tickrate.1.gz ${tickrate_doc}/tickrate32.1.gz SYMBOLIC)
install(FILES ${tickrate_doc}/tickrate.1.gz ${tickrate_doc}/tickrate32.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The newest changelog entry names the version that is being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog tickrate_changelog_top
    LIMIT_COUNT 1)
string(REPLACE "." "\\." tickrate_version_pattern ${PROJECT_VERSION})
if(NOT tickrate_changelog_top MATCHES "^tickrate \\(${tickrate_version_pattern}\\) ")
  message(FATAL_ERROR
      "packaging/changelog: the newest entry is not for ${PROJECT_VERSION}: "
      "${tickrate_changelog_top}")
endif()

# The copyright file is the licence, behind a line that says whose it is.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tickrate_license)
string(STRIP "${tickrate_license}" tickrate_license)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
    ${tickrate_doc}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/changelog)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tickrate_doc}/copyright
    ${tickrate_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

