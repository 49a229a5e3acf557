# Run by cpack once it has made the packages.  CPack gives each member of a
# .deb (debian-binary, control.tar.gz, data.tar.gz) the mode of the file
# that it wrote, which follows the umask of whoever builds it.  This writes
# 100644 in each member's header instead, as dpkg-deb does, so that the
# package does not depend on the umask.
#
# A .deb is an ar archive: "!<arch>\n", then for each member a 60-byte
# header, whose mode field holds 8 bytes at offset 40 and whose size field
# holds 10 at offset 48, then the member, padded to an even length.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} package_size)
  set(header 8)
  while(header LESS package_size)
    file(READ ${package} fields OFFSET ${header} LIMIT 60)
    if(NOT fields MATCHES "`\n$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode "${header} + 40")
    execute_process(
        COMMAND printf %-8s 100644
        COMMAND dd of=${package} bs=1 seek=${mode} conv=notrunc status=none
        COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
