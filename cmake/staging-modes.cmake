# Run by cpack once it has installed into its staging tree, before it makes
# the packages from it.  CPack makes the top of that tree (usr/) itself,
# with the umask of whoever builds it; every directory in the tree is the
# package's own, and 0755 as Debian wants it.

file(GLOB_RECURSE entries LIST_DIRECTORIES true
    ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
set(dirs)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    list(APPEND dirs ${entry})
  endif()
endforeach()
if(dirs)
  file(CHMOD ${dirs} DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
endif()
