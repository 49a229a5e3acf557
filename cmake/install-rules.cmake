# What `cmake --install` puts where: the programs, the manual page, and the
# README and the licence.  debian/ takes the packages' files from the same
# install.
include(GNUInstallDirs)

# The directories that the install makes are 0755 whatever the umask: CMake
# makes them with the umask applied (even with
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS), so the ones that are missing
# now are set right at the end, and those that were there are left alone.
# They are looked for where CMake puts the files, which is not DESTDIR
# joined to a relative prefix: CMake first takes the prefix from the folder
# that the install runs in (the script's current binary directory), then
# puts DESTDIR in front, itself taken from that folder when relative.
string(CONFIGURE [[
set(tickrate_new_dirs)
foreach(dir "@CMAKE_INSTALL_BINDIR@" "@CMAKE_INSTALL_MANDIR@/man1"
    "@CMAKE_INSTALL_DOCDIR@")
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${dir}")
  endif()
  get_filename_component(dir "$ENV{DESTDIR}${dir}" ABSOLUTE)
  while(NOT EXISTS "${dir}")
    list(APPEND tickrate_new_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
]] tickrate_find_new_dirs @ONLY)
install(CODE "${tickrate_find_new_dirs}")

install(TARGETS ${tickrate_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# One page serves every program: the others' pages are links to it.
set(tickrate_pages ${PROJECT_SOURCE_DIR}/man/${PROJECT_NAME}.1)
foreach(program IN LISTS tickrate_programs)
  if(NOT program STREQUAL PROJECT_NAME)
    set(link ${PROJECT_BINARY_DIR}/man/${program}.1)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
    file(CREATE_LINK ${PROJECT_NAME}.1 ${link} SYMBOLIC)
    list(APPEND tickrate_pages ${link})
  endif()
endforeach()
install(FILES ${tickrate_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(CODE [[
if(tickrate_new_dirs)
  file(CHMOD ${tickrate_new_dirs}
      DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
endif()
]])
