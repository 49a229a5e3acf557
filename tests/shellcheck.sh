#!/bin/sh
# Checks with shellcheck every shell script that git tracks in the checkout
# SOURCE_DIR: each file whose first line runs sh or bash, or names its shell
# in a directive, as a file that is only sourced does.  Untracked files are
# left out.  GIT is the git that configure found.
#
#   sh tests/shellcheck.sh SOURCE_DIR GIT
set -eu

# The checkout is SOURCE_DIR, whatever a caller or a hook exported.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE

cd "$1"
# Where git refuses the checkout, its own message says why.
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
