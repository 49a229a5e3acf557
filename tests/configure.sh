#!/usr/bin/env bash
# Checks what configure chooses, and says, where no preset chooses for it:
# with no build type, it builds Release, as it says; for a processor other
# than x86-64, x32 included, or one that tools/processors does not name,
# it builds tickrate alone, and says, in one line, for what and why; for a
# system that is not Linux, it stops, saying so.  A configure that
# succeeds prints no line that says "Failed".
#
#   configure.sh BUILD_DIR CLANG
#
# Each row configures the source afresh with the generator and compiler of
# BUILD_DIR, without the tests; CLANG, clang++, builds for another
# processor (TICKRATE_TARGET gives clang its --target), which needs none of
# that processor's libraries to configure.  Nothing is built.
set -euo pipefail

build=$(cd "$1" && pwd)
clang=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

# CMake takes a build type from the environment where none is given.
unset CMAKE_BUILD_TYPE

# arguments | status | what it says, however CMake wraps it | a cached
# VARIABLE=VALUE, or - | programs.txt, its lines joined by ';', or -
n=0
while IFS='|' read -r arguments status says variable programs; do
	n=$((n + 1))
	dir=$tmp/$n
	row="configure with ${arguments:-no arguments}"
	row=${row//@clang@/clang++}
	# shellcheck disable=SC2086 # one word an argument
	set -- ${arguments//@clang@/$clang}
	actual=0
	cmake_as_built -S "$source_dir" -B "$dir" -DBUILD_TESTING=OFF "$@" >"$dir.log" 2>&1 ||
		actual=$?
	before=$failures
	expect "$row: the status" "$actual" "$status"
	[[ $(tr -s '[:space:]' ' ' <"$dir.log") == *"$says"* ]] ||
		fail "$row: did not say '$says'"
	[ "$variable" = - ] ||
		expect "$row: ${variable%%=*}" "$(build=$dir cached "${variable%%=*}")" "${variable#*=}"
	[ "$programs" = - ] ||
		expect "$row: programs.txt" "$(paste -sd ';' "$dir/programs.txt")" "$programs"
	[ "$actual" -ne 0 ] || ! grep Failed "$dir.log" >&2 ||
		fail "$row: succeeded, and printed the line above"
	[ "$failures" -eq "$before" ] || cat "$dir.log" >&2
done <<'EOF'
|0|-- No build type given: building Release|CMAKE_BUILD_TYPE=Release|-
-DCMAKE_CXX_COMPILER=@clang@ -DTICKRATE_TARGET=riscv64-linux-gnu|0|-- tickrate for riscv64, as the compiler's macros say, and no tickrate32, which is built on x86-64 only;|-|tickrate riscv64 --target=riscv64-linux-gnu
-DCMAKE_CXX_COMPILER=@clang@ -DTICKRATE_TARGET=x86_64-linux-gnux32|0|-- tickrate for x32, as the compiler's macros say, and no tickrate32,|-|tickrate x32 --target=x86_64-linux-gnux32
-DCMAKE_CXX_COMPILER=@clang@ -DTICKRATE_TARGET=sparc-linux-gnu|0|-- tickrate for sparc, as TICKRATE_TARGET says, since no row of tools/processors names the compiler's macros, and no tickrate32,|-|tickrate sparc --target=sparc-linux-gnu
-DCMAKE_BUILD_TYPE=Debug|0|Debug hardening: no _FORTIFY_SOURCE, as the build does not optimise; -fstack-protector-strong by the project|-|-
-DCMAKE_SYSTEM_NAME=FreeBSD|1|This build is for FreeBSD (CMAKE_SYSTEM_NAME), and tickrate is for Linux only.|-|-
EOF

verdict "configure"
