# Run by cpack once it has installed into its staging tree, before it makes
# the packages from it.  CPack makes the top of that tree (usr/) itself,
# with the umask of whoever builds it; every directory in the tree is the
# package's own, and gets the modes of the directories that the install
# makes, 0755 as Debian wants them.

file(GLOB_RECURSE entries LIST_DIRECTORIES true
    ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
set(dirs)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    list(APPEND dirs ${entry})
  endif()
endforeach()
if(dirs)
  file(CHMOD ${dirs}
      DIRECTORY_PERMISSIONS ${CPACK_TICKRATE_DIRECTORY_PERMISSIONS})
endif()
