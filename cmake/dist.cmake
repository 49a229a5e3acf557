# Run by the dist target: the source release, PROJECT-VERSION.tar.gz in
# OUTPUT_DIR, holding under PROJECT-VERSION/ exactly the committed tree of
# HEAD in SOURCE_DIR, made by git archive once the release agrees with
# itself (cmake/changelog.cmake).  The bytes are the same from any clone of
# the commit: git's order, git's modes, the commit's time, and a umask, a
# compressor and line ends that a user's git configuration cannot change.
#
#   cmake -DGIT=... -DSOURCE_DIR=... -DPROJECT=... -DVERSION=... \
#       -DOUTPUT_DIR=... -P dist.cmake

# An unpacked tarball has no .git, and may lie inside some other checkout,
# whose HEAD is not this tree.
if(NOT EXISTS ${SOURCE_DIR}/.git)
  message(FATAL_ERROR "dist needs a git checkout, which ${SOURCE_DIR} is not: "
      "the source release is made from a commit")
endif()
if(NOT GIT)
  message(FATAL_ERROR "dist needs git, which was not found")
endif()

# The checkout is the one in SOURCE_DIR, whatever a caller exported.
unset(ENV{GIT_DIR})
unset(ENV{GIT_WORK_TREE})
unset(ENV{GIT_INDEX_FILE})

# The release is named from the working tree and made from HEAD, so the two
# must agree, as meson's dist has them: a tracked file that differs from
# HEAD stops it.  Untracked files go in neither.  Where git refuses the
# checkout, its own message says why.
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} --no-optional-locks
        status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changed
    ERROR_VARIABLE error
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dist: git status failed in ${SOURCE_DIR}:\n${error}")
endif()
if(changed)
  message(FATAL_ERROR "dist: these tracked files differ from HEAD, which is "
      "what the release is made from; commit or undo them first:\n${changed}")
endif()

# The tracked files are HEAD's now, so this checks the commit.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
tickrate_check_release(${SOURCE_DIR} ${PROJECT} ${VERSION})

set(NAME ${PROJECT}-${VERSION})

execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR}
        -c tar.umask=0022 -c "tar.tar.gz.command=gzip -cn" -c core.autocrlf=false
        archive --format=tar.gz --prefix=${NAME}/
        --output=${OUTPUT_DIR}/${NAME}.tar.gz HEAD
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${OUTPUT_DIR}/${NAME}.tar.gz")
