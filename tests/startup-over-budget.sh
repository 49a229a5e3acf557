#!/usr/bin/env bash
# Checks the verdict of bench/startup --budget itself, which the
# startup-budget check trusts: for a program that costs more than its
# budget, it says so and exits 1.
#
#   startup-over-budget.sh PROGRAMS
#
# For each program that PROGRAMS (programs.txt) names, tests/costly.cpp is
# built by CXX (else c++) with that program's options, under its name, in a
# folder of its own with a copy of PROGRAMS, which bench/startup then
# measures as it would the build's.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

costly=$tmp/costly
mkdir "$costly"
cp "$1" "$costly/programs.txt"
while read -r name _ options; do
	# shellcheck disable=SC2086 # one word an option
	"${CXX:-c++}" $options -O2 -Wl,--as-needed "$source_dir/tests/costly.cpp" \
		-o "$costly/$name"
done <"$costly/programs.txt"

status=0
bash "$source_dir/bench/startup" --budget "$costly" >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
expect "bench/startup --budget: the status" "$status" 1
while read -r name _; do
	grep -q "^$name is over its start-up budget: " "$tmp/out" ||
		fail "bench/startup --budget did not say that $name is over its start-up budget"
done <"$costly/programs.txt"

verdict "startup-over-budget"
