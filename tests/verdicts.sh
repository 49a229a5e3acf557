#!/usr/bin/env bash
# Shows the helpers that decide a verdict a fault each, which they must
# fail on, beside a case that they must pass: those of tests/lib.sh (fail,
# expect, verdict, prints_rate, without_loader_line, same_packages,
# installed), and tests/skips.sh, which holds a place to its skips.
#
#   verdicts.sh LIB SKIPS
#
# LIB is tests/lib.sh, SKIPS tests/skips.sh; each case runs in a shell of
# its own, with LIB sourced, in a scratch folder.  This script's own verdict
# is its own, not LIB's, which is under test.
set -euo pipefail

lib=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
skips=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
wrong=0
wrong() {
	echo "FAIL: $*" >&2
	wrong=$((wrong + 1))
}

# case NAME STATUS SAYS SCRIPT: SCRIPT, run by bash with LIB sourced, exits
# STATUS and says SAYS (a fixed string; - for anything) on stdout or stderr.
case_() {
	local name=$1 want=$2 says=$3 status=0
	bash -c ". '$lib' && $4" >"$tmp/out" 2>&1 || status=$?
	local before=$wrong
	[ "$status" = "$want" ] || wrong "$name: exited $status, not $want"
	[ "$says" = - ] || grep -qF -- "$says" "$tmp/out" || wrong "$name: did not say '$says'"
	[ "$wrong" -eq "$before" ] || sed 's/^/  | /' "$tmp/out" >&2
}

hz=$(getconf CLK_TCK)
line=$(bash -c ". '$lib' && report_line '$hz'")
other=$(bash -c ". '$lib' && report_line '$((hz + 1))'")
loader="ERROR: ld.so: object 'lib.so' from LD_PRELOAD cannot be preloaded (wrong ELF class: ELFCLASS64): ignored."

# The counters and the verdict.
case_ "verdict, nothing failed" 0 "all these checks passed" 'verdict these'
case_ "verdict, after a fail" 1 "1 check(s) failed" 'fail "a call"; verdict these'
case_ "fail, twice" 1 "2 check(s) failed" 'fail one; fail two; verdict these'
case_ "fail names the call" 1 "FAIL: a call" 'fail "a call"; verdict these'
case_ "expect, equal" 0 - 'expect same a a; verdict these'
case_ "expect, different" 1 "same: got 'a', want 'b'" 'expect same a b; verdict these'
case_ "expect, a prefix" 1 - 'expect same ab a; verdict these'

# prints_rate, against fixture programs: scripts that print the line, or
# one thing wrong with it.
prints_rate_case() {
	local name=$1 want=$2 body=$3
	printf '#!/bin/sh\n%s\n' "$body" >"$tmp/program"
	chmod +x "$tmp/program"
	case_ "prints_rate, $name" "$want" - "prints_rate program '$tmp/program' && verdict these"
}
prints_rate_case "the line" 0 "echo '$line'"
prints_rate_case "the line and the loader's" 0 "echo '$line'; echo \"$loader\" >&2"
prints_rate_case "another rate" 1 "echo '$other'"
prints_rate_case "no newline" 1 "printf '$line'"
prints_rate_case "two newlines" 1 "printf '$line\n\n'"
prints_rate_case "another text" 1 "echo 'rate: $hz'"
prints_rate_case "the failure text" 1 "printf 'Error retrieve clock tick count'"
prints_rate_case "a status of 1" 1 "echo '$line'; exit 1"
prints_rate_case "a line on stderr" 1 "echo '$line'; echo oops >&2"
prints_rate_case "no program" 1 "exec '$tmp/none'"
case_ "prints_rate counts its failure" 1 "1 check(s) failed" \
	"printf '#!/bin/sh\n' >'$tmp/silent'; chmod +x '$tmp/silent'; prints_rate silent '$tmp/silent' || true; verdict these"

# without_loader_line keeps every line but the loader's own.
case_ "without_loader_line, the loader's line" 0 - \
	"[ -z \"\$(echo \"$loader\" | without_loader_line)\" ]"
case_ "without_loader_line, another line" 0 - \
	"[ \"\$(printf 'oops\n%s\n' \"$loader\" | without_loader_line)\" = oops ]"
case_ "without_loader_line, a line like the loader's" 1 - \
	"[ -z \"\$(echo \"x$loader\" | without_loader_line)\" ]"

# same_packages, on packages that are ar archives of one member.
deb() {
	mkdir -p "$tmp/$1"
	(cd "$tmp/$1" && echo "$3" >member && ar rcD "$2" member 2>/dev/null && rm member)
}
deb a x.deb one
deb same x.deb one
deb other x.deb two
deb more x.deb one
deb more y.deb one
case_ "same_packages, the same" 0 - "same_packages '$tmp/same' '$tmp/a' && verdict these"
case_ "same_packages, another member" 1 "two builds made two x.deb" "same_packages '$tmp/other' '$tmp/a' || true; verdict these"
case_ "same_packages, another package" 1 "hold other packages" "same_packages '$tmp/more' '$tmp/a' || true; verdict these"

# installed asks dpkg, which has itself installed.
case_ "installed, dpkg" 0 - 'installed dpkg'
case_ "installed, no such package" 1 - 'installed tickrate-no-such-package'

# skips.sh, with a table of its own beside it, from ctest's JUnit records
# of the runs, one a place, and from a log of ctest's printed runs.
mkdir "$tmp/skips"
cp "$skips" "$tmp/skips/skips.sh"
printf '%s\n' '# PLACE TEST WHY' 'second  Table\.Expected/.*  a reason' >"$tmp/skips/skips"
# junit FILE SKIPPED...: ctest's record of a run, with those skips, each
# with its reason as GoogleTest prints it, escaped as ctest escapes it.
junit() {
	local file=$1 test
	shift
	{
		printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)"\n\ttests="9"\n\t>\n'
		printf '\t<testcase name="Table.Ran" classname="Table.Ran" time="0.1" status="run">\n'
		printf '\t\t<system-out>[ RUN      ] Table.Ran\n[       OK ] Table.Ran\n</system-out>\n\t</testcase>\n'
		for test; do
			printf '\t<testcase name="%s" classname="%s" time="0.1" status="notrun">\n' "$test" "$test"
			printf '\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>\n'
			printf '\t\t<system-out>[ RUN      ] %s\nt.cpp:1: Skipped\nno &lt;%s&gt; &amp; so on\n[  SKIPPED ] %s\n</system-out>\n\t</testcase>\n' \
				"$test" "$test" "$test"
		done
		printf '</testsuite>'
	} >"$tmp/$file"
}
# run PLACE SKIPPED...: a log of a ctest run, with those skips.
run() {
	echo "Test project /build/$1"
	shift
	echo "100% tests passed, 0 tests failed out of 9"
	[ "$#" -eq 0 ] || echo "The following tests did not run:"
	local n=0 test
	for test; do
		n=$((n + 1))
		printf '\t%3d - %s (Skipped)\n' "$n" "$test"
	done
}
skips_case() {
	local name=$1 want=$2 says=$3
	shift 3
	case_ "skips.sh, $name" "$want" "$says" "cd '$tmp' && sh '$tmp/skips/skips.sh' $*"
}
junit 1.xml
junit 2.xml Table.Expected/x
skips_case "the skips expected" 0 "second: 1 skipped, as tests/skips expects" first 1.xml second 2.xml
skips_case "the reasons" 0 "2.xml: Table.Expected/x: no <Table.Expected/x> & so on" --reasons 1.xml 2.xml
junit 1.xml Table.Unexpected/x
skips_case "an unexpected skip" 1 "first: Table.Unexpected/x skipped, which tests/skips does not declare" first 1.xml second 2.xml
junit 1.xml
junit 2.xml
skips_case "an expected skip that did not happen" 1 "second: no test matching Table\\.Expected/.* skipped" first 1.xml second 2.xml
junit 2.xml Table.Expected/x Table.Other
skips_case "an expected skip and another" 1 "second: Table.Other skipped" first 1.xml second 2.xml
skips_case "a record missing" 2 "usage" first 1.xml second
skips_case "no record" 1 "cannot read" first none.xml
run first >"$tmp/not.xml"
skips_case "a log for a record" 1 "not the JUnit record" first not.xml
{ run first; echo "other output"; run second Table.Expected/x; } >"$tmp/log"
skips_case "a log, the skips expected" 0 "second: 1 skipped, as tests/skips expects" --log log first second
{ run first Table.Unexpected/x; run second Table.Expected/x; } >"$tmp/log"
skips_case "a log, an unexpected skip" 1 "first: Table.Unexpected/x skipped, which tests/skips does not declare" --log log first second
{ run first; run second; } >"$tmp/log"
skips_case "a log, an expected skip that did not happen" 1 "second: no test matching Table\\.Expected/.* skipped" --log log first second
run first >"$tmp/log"
skips_case "a log, a run missing" 1 "holds 1 ctest runs" --log log first second

if [ "$wrong" -ne 0 ]; then
	echo "$wrong verdict(s) wrong" >&2
	exit 1
fi
echo "every verdict as it should be"
