#!/bin/sh
# Checks every shell script that git tracks with shellcheck:
#
#   sh tests/shellcheck.sh SOURCE_DIR GIT
#
# A script is found by its first line: #! and sh or bash, or a shell=
# directive, as tests/lib.sh, which is only sourced, has.  Untracked files
# are left out.
set -eu

cd "$1"
tracked=$("$2" ls-files)
scripts=$(printf '%s\n' "$tracked" | while IFS= read -r file; do
	[ -f "$file" ] || continue
	case $(head -n 1 "$file") in
	'#!'*/sh | '#!'*/bash | '#!'*' sh' | '#!'*' bash' | '# shellcheck shell='*)
		printf '%s\n' "$file"
		;;
	esac
done)
printf "%s\n" "$scripts"
# shellcheck disable=SC2086 # one word a tracked path
shellcheck --external-sources $scripts
