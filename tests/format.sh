#!/bin/sh
# Checks that every C++ source that git tracks is formatted as
# .clang-format says.  The files are git's list, as the shellcheck check's
# scripts are, so that none can be left out.
#
#   sh tests/format.sh SOURCE_DIR GIT CLANG_FORMAT
set -eu

cd "$1"
sources=$("$2" ls-files -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hh' '*.hpp')
if [ -z "$sources" ]; then
	echo "git tracks no C++ source in $1" >&2
	exit 1
fi
printf '%s\n' "$sources"
# shellcheck disable=SC2086 # one word a tracked path
"$3" --dry-run --Werror $sources
