# Run by the dist target: the source release, PROJECT-VERSION.tar.gz in
# OUTPUT_DIR, holding under PROJECT-VERSION/ exactly the committed tree of
# HEAD in SOURCE_DIR, made by git archive once the release agrees with
# itself (cmake/changelog.cmake) and HEAD is the commit that the release's
# annotated tag, vVERSION, names.  The bytes are the same from any clone of
# the commit: git's order, git's modes, the commit's time, and a umask, a
# compressor and line ends that a user's git configuration cannot change.
#
# From any other commit it stops, saying why and what to do, and makes no
# file.  A tarball named as git describe names the commit would not be
# taken for the release's, but what it holds would still call itself
# VERSION, in project(), the changelog and the manual page, and so would
# every package built from it; and a clone without the tag, shallow or
# tagless, has nothing to describe.  So a name that means one tree is
# made only from that tree.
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

# The release is the commit that its tag names: a tag of the version's own,
# annotated, as git describe and every archive take a release to be.
set(tag v${VERSION})
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify HEAD
    OUTPUT_VARIABLE head
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} for-each-ref
        "--format=%(objecttype) %(*objectname)" refs/tags/${tag}
    OUTPUT_VARIABLE tagged
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
string(CONCAT untagged "dist makes ${PROJECT}-${VERSION}.tar.gz only from "
    "the commit that the annotated tag ${tag} names")
if(NOT tagged)
  execute_process(
      COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-shallow-repository
      OUTPUT_VARIABLE shallow
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(shallow STREQUAL "true")
    set(clone "this clone is shallow, and has no tag ${tag}")
  else()
    set(clone "this repository has no tag ${tag}")
  endif()
  message(FATAL_ERROR "${untagged}, and ${clone}.  Where the release is "
      "tagged, fetch the tag (git fetch origin tag ${tag}); to make the "
      "release, tag its commit (git tag -a ${tag} -m '${PROJECT} ${VERSION}'), "
      "as HACKING.md says.")
elseif(NOT tagged MATCHES "^tag ")
  message(FATAL_ERROR "${untagged}, and ${tag} is a lightweight tag: make "
      "it anew, annotated (git tag -a -f ${tag} -m '${PROJECT} ${VERSION}').")
elseif(NOT tagged STREQUAL "tag ${head}")
  string(REGEX REPLACE "^tag " "" release "${tagged}")
  message(FATAL_ERROR "${untagged}, ${release}, and HEAD is ${head}.  "
      "Check the release out (git checkout ${tag}), or, for a new release, "
      "raise the version in project().")
endif()

set(NAME ${PROJECT}-${VERSION})

execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR}
        -c tar.umask=0022 -c "tar.tar.gz.command=gzip -cn" -c core.autocrlf=false
        archive --format=tar.gz --prefix=${NAME}/
        --output=${OUTPUT_DIR}/${NAME}.tar.gz HEAD
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Made ${OUTPUT_DIR}/${NAME}.tar.gz")
