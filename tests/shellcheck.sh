#!/bin/sh
# Checks with shellcheck every shell script that git tracks in SOURCE_DIR:
# each file whose first line runs sh or bash, or names its shell in a
# directive, as a file that is only sourced does.  Untracked files are
# left out; outside a git checkout, as in an unpacked source tarball, which
# files are tracked is not known, and this skips (status 77).
#
#   sh tests/shellcheck.sh SOURCE_DIR
set -eu

cd "$1"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
	echo "skipped: $1 is not a git checkout, so which scripts are tracked is not known"
	exit 77
fi
scripts=$(git ls-files | while IFS= read -r file; do
	case $(head -n 1 "$file") in
	'#!'*/sh | '#!'*/bash | '#!'*' sh' | '#!'*' bash' | '# shellcheck shell='*)
		printf '%s\n' "$file"
		;;
	esac
done)
printf "%s\n" "$scripts"
# shellcheck disable=SC2086 # one word a tracked path
shellcheck --external-sources $scripts
