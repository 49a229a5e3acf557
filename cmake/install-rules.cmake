# What `cmake --install` puts where: the programs, the manual page, and the
# README, PACKAGING.md and the licence.  debian/ takes the packages' files from the same
# install.
include(GNUInstallDirs)

# tickrate_installed_path(VARIABLE DIR) tells the install's own steps where
# a destination really is, which is not DESTDIR joined to a relative prefix:
# CMake first takes the prefix from the folder that the install runs in
# (the script's current binary directory), then puts DESTDIR in front,
# itself taken from that folder when relative.
#
# The directories that the install makes are 0755 whatever the umask: CMake
# makes them with the umask applied (even with
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS), so the ones that are missing
# now are set right at the end, and those that were there are left alone.
string(CONFIGURE [[
function(tickrate_installed_path variable dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${dir}")
  endif()
  get_filename_component(dir "$ENV{DESTDIR}${dir}" ABSOLUTE)
  set(${variable} "${dir}" PARENT_SCOPE)
endfunction()

set(tickrate_new_dirs)
foreach(dir "@CMAKE_INSTALL_BINDIR@" "@CMAKE_INSTALL_MANDIR@/man1"
    "@CMAKE_INSTALL_DOCDIR@")
  tickrate_installed_path(dir "${dir}")
  while(NOT EXISTS "${dir}")
    list(APPEND tickrate_new_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
]] tickrate_find_new_dirs @ONLY)
install(CODE "${tickrate_find_new_dirs}")

install(TARGETS ${tickrate_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# CMake's own --strip looks for the programs at DESTDIR joined to the prefix
# as given, where nothing is when the prefix is relative, and then strips
# nothing and says nothing; so they are stripped where they went.
if(CMAKE_STRIP)
  string(CONFIGURE [[
if(CMAKE_INSTALL_DO_STRIP)
  foreach(program @tickrate_programs@)
    tickrate_installed_path(path "@CMAKE_INSTALL_BINDIR@/${program}")
    execute_process(COMMAND "@CMAKE_STRIP@" "${path}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
]] tickrate_strip @ONLY)
  install(CODE "${tickrate_strip}")
endif()

# One page serves every program: it is the first program's, and the others'
# pages are links to it.
set(tickrate_page ${tickrate_first_program}.1)
install(FILES ${PROJECT_SOURCE_DIR}/man/tickrate.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME ${tickrate_page})
set(tickrate_page_links)
foreach(program IN LISTS tickrate_programs)
  if(NOT program STREQUAL tickrate_first_program)
    set(link ${PROJECT_BINARY_DIR}/man/${program}.1)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
    file(CREATE_LINK ${tickrate_page} ${link} SYMBOLIC)
    list(APPEND tickrate_page_links ${link})
  endif()
endforeach()
install(FILES ${tickrate_page_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/PACKAGING.md
    ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# installed.txt, beside CMake's install_manifest.txt, is what uninstalling
# removes, one path a line, in an order that `rm -d` can follow: the files
# that the install wrote, then the folders that it made, each before its
# parent.  The manifest will not do: it leaves out the folders and DESTDIR.
# Each install writes the list anew, as it does the manifest.
#
# An install by another user, root's by sudo, leaves both lists theirs, which
# this user cannot write, and CMake writes its manifest, just after this,
# with file(WRITE), which fails on such a file.  The build folder is this
# user's, and a file in it can be removed all the same: both lists are
# removed before they are written, so that each install writes its own.
string(CONFIGURE [[
if(tickrate_new_dirs)
  file(CHMOD ${tickrate_new_dirs}
      DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
endif()
set(tickrate_removes)
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(file "$ENV{DESTDIR}${file}" ABSOLUTE)
  string(APPEND tickrate_removes "${file}\n")
endforeach()
list(REMOVE_DUPLICATES tickrate_new_dirs)
list(SORT tickrate_new_dirs)
list(REVERSE tickrate_new_dirs)
foreach(dir IN LISTS tickrate_new_dirs)
  string(APPEND tickrate_removes "${dir}\n")
endforeach()
if(CMAKE_INSTALL_COMPONENT)
  set(tickrate_manifest "install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(tickrate_manifest "install_manifest.txt")
endif()
file(REMOVE "@CMAKE_BINARY_DIR@/installed.txt"
    "@CMAKE_BINARY_DIR@/${tickrate_manifest}")
file(WRITE "@CMAKE_BINARY_DIR@/installed.txt" "${tickrate_removes}")
]] tickrate_finish @ONLY)
install(CODE "${tickrate_finish}")
