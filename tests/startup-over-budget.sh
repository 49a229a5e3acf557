#!/usr/bin/env bash
# Checks the verdict of bench/startup --budget itself, which the
# startup-budget check trusts: for a program that costs more than its
# budget, it says so and exits 1.
#
#   startup-over-budget.sh PROGRAMS_DIR [EMULATOR [ARGUMENT...]]
#
# PROGRAMS_DIR holds the programs and their programs.txt, and beside them
# costly/NAME, tests/costly.cpp built as each program NAME is, and
# floor/NAME, its floor.  A folder of its own gets a copy of programs.txt,
# each costly program under its program's name, and the floors, which
# bench/startup then measures as it would the build's, through the
# EMULATOR where there is one.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

programs=$(cd "$1" && pwd)
shift
costly=$tmp/costly
mkdir "$costly"
cp "$programs/programs.txt" "$costly/"
cp -R "$programs/floor" "$costly/floor"
while read -r name _; do
	cp "$programs/costly/$name" "$costly/$name"
done <"$costly/programs.txt"

status=0
bash "$source_dir/bench/startup" --budget "$costly" "$@" >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
expect "bench/startup --budget: the status" "$status" 1
while read -r name _; do
	grep -q "^$name is over its start-up budget: " "$tmp/out" ||
		fail "bench/startup --budget did not say that $name is over its start-up budget"
done <"$costly/programs.txt"

verdict "startup-over-budget"
