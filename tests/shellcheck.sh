#!/bin/sh
# Checks every shell script that git tracks with shellcheck:
#
#   sh tests/shellcheck.sh SOURCE_DIR GIT
#
# A script is found by its first line, as shell_script of tests/lib.sh
# tells.  Untracked files are left out.
set -eu

cd "$1"
# shellcheck source-path=SCRIPTDIR source=lib.sh
. tests/lib.sh
tracked=$("$2" ls-files)
scripts=$(printf '%s\n' "$tracked" | while IFS= read -r file; do
	if [ -f "$file" ] && shell_script "$file"; then
		printf '%s\n' "$file"
	fi
done)
printf "%s\n" "$scripts"
# shellcheck disable=SC2086 # one word a tracked path
shellcheck --external-sources $scripts
