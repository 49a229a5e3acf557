# What `cmake --install` puts where; the Debian package is made from the same
# rules, with the prefix /usr.
include(GNUInstallDirs)

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# tickrate_install_dir(VAR DIR): in VAR, where the GNUInstallDirs directory
# DIR (BINDIR, say) is at install time, under DESTDIR.
function(tickrate_install_dir var dir)
  set(path ${CMAKE_INSTALL_${dir}})
  if(NOT IS_ABSOLUTE ${path})
    set(path "\${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  set(${var} "\$ENV{DESTDIR}${path}" PARENT_SCOPE)
endfunction()

tickrate_install_dir(tickrate_bindir BINDIR)
tickrate_install_dir(tickrate_mandir MANDIR)
tickrate_install_dir(tickrate_docdir DOCDIR)

# The directories that the install makes, and so those of the package, are
# 0755 whatever the umask: CMake makes them with the umask applied (even
# with CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS), so the ones that are
# missing now are set right at the end.  The directories that were there
# already are left as they are.  CPack's staging tree gets the same modes
# (cmake/staging-modes.cmake).
set(tickrate_directory_permissions
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
string(CONFIGURE [[
set(tickrate_new_dirs)
foreach(dir "@tickrate_bindir@" "@tickrate_mandir@/man1" "@tickrate_docdir@")
  while(NOT EXISTS "${dir}")
    list(APPEND tickrate_new_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
]] tickrate_find_new_dirs @ONLY)
install(CODE "${tickrate_find_new_dirs}")

install(TARGETS ${tickrate_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped install drops the compiler's .comment as well, as Debian's
# dh_strip does; plain strip keeps it.
string(CONFIGURE [[
if(CMAKE_INSTALL_DO_STRIP)
  foreach(program @tickrate_programs@)
    execute_process(COMMAND "@CMAKE_STRIP@"
        --remove-section=.comment --remove-section=.note
        "@tickrate_bindir@/${program}"
        COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
]] tickrate_strip_comment @ONLY)
install(CODE "${tickrate_strip_comment}")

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

# One page serves every program: the others' pages are links to it.
set(tickrate_pages ${tickrate_doc}/tickrate.1.gz)
foreach(program IN LISTS tickrate_programs)
  if(NOT program STREQUAL "tickrate")
    file(CREATE_LINK tickrate.1.gz ${tickrate_doc}/${program}.1.gz SYMBOLIC)
    list(APPEND tickrate_pages ${tickrate_doc}/${program}.1.gz)
  endif()
endforeach()
install(FILES ${tickrate_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file is in Debian's machine-readable format, made from
# LICENSE: its copyright line, and its text, each line of which is indented
# by a space, with a blank line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tickrate_license)
if(NOT tickrate_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no 'Copyright (c) ...' line before the text")
endif()
set(tickrate_copyright "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" tickrate_license)
string(REPLACE "\n\n" "\n.\n" tickrate_license "${tickrate_license}")
string(REPLACE "\n" "\n " tickrate_license " ${tickrate_license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
    ${tickrate_doc}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tickrate_doc}/copyright
    ${tickrate_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

string(CONFIGURE [[
if(tickrate_new_dirs)
  file(CHMOD ${tickrate_new_dirs}
      DIRECTORY_PERMISSIONS @tickrate_directory_permissions@)
endif()
]] tickrate_set_new_dirs @ONLY)
install(CODE "${tickrate_set_new_dirs}")
