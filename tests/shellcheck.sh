#!/bin/sh
# The shellcheck check, which HACKING.md describes:
#
#   sh tests/shellcheck.sh SOURCE_DIR GIT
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
