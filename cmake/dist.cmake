# Run by the dist target: the source release, NAME.tar.gz in OUTPUT_DIR,
# holding under NAME/ exactly the committed tree of HEAD in SOURCE_DIR, made
# by git archive.  Nothing uncommitted goes in, and the bytes are the same
# from any clone of the commit: git's order, git's modes, the commit's time.
#
#   cmake -DGIT=... -DSOURCE_DIR=... -DNAME=... -DOUTPUT_DIR=... -P dist.cmake

if(NOT GIT)
  message(FATAL_ERROR "dist needs git, which was not found")
endif()

# An unpacked tarball has no git, and may lie inside some other checkout,
# whose HEAD is not this tree.
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
file(REAL_PATH ${SOURCE_DIR} source)
if(NOT top STREQUAL source)
  message(FATAL_ERROR "dist needs a git checkout, which ${SOURCE_DIR} is not: "
      "the source release is made from a commit")
endif()

# tar.umask is pinned, since a user's git may be told to take the umask.
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} -c tar.umask=0022 archive
        --format=tar.gz --prefix=${NAME}/ --output=${OUTPUT_DIR}/${NAME}.tar.gz
        HEAD
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${OUTPUT_DIR}/${NAME}.tar.gz")
