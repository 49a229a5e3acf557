#!/usr/bin/env bash
# Checks that a packager's flags decide: where CXXFLAGS choose a fortify
# level or a stack protector, the build adds none of its own, so that
# nothing is "redefined" (an error with every warning one) and the program
# gets what the flags chose.
#
#   packager-flags.sh BUILD_DIR PROGRAMS PRINTF_CHK
#
# The source is configured afresh, with the compiler and generator of
# BUILD_DIR, and the first program that PROGRAMS (programs.txt) names is
# built.  PRINTF_CHK is 1 where the compiler turns a fortified printf into
# __printf_chk, and 0 where it does not, and which printf is imported is
# then not checked.
set -euo pipefail

build=$(cd "$1" && pwd)
program=$(head -n 1 "$2" | cut -d' ' -f1)
printf_chk=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=checks.sh
. "$source_dir/tests/checks.sh"

# symbols 'SYMBOL...': the SYMBOLs, less the two printfs where the compiler
# does not say which one a fortified printf is.
symbols() {
	local symbol
	for symbol in $1; do
		case $symbol in
		printf | __printf_chk) [ "$printf_chk" = 1 ] || continue ;;
		esac
		echo "$symbol"
	done
}

# CXXFLAGS | what the program imports | what it does not
n=0
while IFS='|' read -r flags imported unimported; do
	n=$((n + 1))
	dir=$tmp/$n
	if ! CXXFLAGS=$flags cmake_as_built -S "$source_dir" -B "$dir" \
		-DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$dir.log" 2>&1 ||
		! cmake --build "$dir" --config Release --target "$program" \
			>>"$dir.log" 2>&1; then
		cat "$dir.log" >&2
		fail "CXXFLAGS='$flags': the build failed"
		continue
	fi
	! grep -n 'redefined' "$dir.log" >&2 || fail "CXXFLAGS='$flags': redefined"
	dynamic=$(readelf -W --dyn-syms "$(find "$dir" -name "$program" -type f -perm -u+x)")
	for symbol in $(symbols "$imported"); do
		grep -q " $symbol@" <<<"$dynamic" ||
			fail "CXXFLAGS='$flags': $program does not import $symbol"
	done
	for symbol in $(symbols "$unimported"); do
		! grep -q " $symbol@" <<<"$dynamic" ||
			fail "CXXFLAGS='$flags': $program imports $symbol"
	done
done <<'EOF'
-O2 -D_FORTIFY_SOURCE=3|__printf_chk|printf
-O2 -Wp,-D_FORTIFY_SOURCE=3 -fstack-protector-all|__printf_chk __stack_chk_fail|printf
-O2 -U_FORTIFY_SOURCE -fno-stack-protector|printf|__printf_chk __stack_chk_fail
EOF

verdict "packager-flags"
