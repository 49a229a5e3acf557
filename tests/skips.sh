#!/bin/sh
# Holds a place that runs the tests to the skips that it expects, read from
# ctest's own record of the run: the JUnit file that --output-junit writes,
# as the test presets' outputJUnitFile does (build/NAME/Testing/junit.xml),
# with each test's status and its output, where a skip's reason stands.
#
#   sh tests/skips.sh PLACE JUNIT [PLACE JUNIT]...
#   sh tests/skips.sh --log LOG PLACE...
#   sh tests/skips.sh --reasons JUNIT...
#   sh tests/skips.sh --rows
#
# For each PLACE, the tests that its JUNIT records as skipped must be those
# that the rows of tests/skips declare for the place, each row matching at
# least one of them.  It names every skip that no row declares, and every
# row that matched no skip, and exits 1 for either; a JUNIT that is not
# such a record fails too.  --log is for the runs that leave nothing out of
# their root but their printed output, a package build's and an
# autopkgtest's: LOG holds one ctest run a PLACE, in that order, each from
# its "Test project" line, and the tests that ctest lists as "(Skipped)"
# are the skips.  --reasons prints each skip that each JUNIT records, with
# the reason that its output gives.  --rows prints the table's rows, LINE,
# PLACE, TEST and WHY, tab-separated, as every reader of it takes them; a
# row that lacks one of them is named, and the reader exits 2.
set -eu

usage() {
	echo "usage: sh tests/skips.sh PLACE JUNIT [PLACE JUNIT]..." >&2
	echo "       sh tests/skips.sh --log LOG PLACE..." >&2
	echo "       sh tests/skips.sh --reasons JUNIT..." >&2
	echo "       sh tests/skips.sh --rows" >&2
	exit 2
}
table=$(dirname "$0")/skips
# rows: the table's rows, as --rows prints them.
rows() {
	awk '/^#/ || !NF { next }
		NF < 3 {
			printf "tests/skips:%d: %s: not PLACE TEST WHY\n", NR, $0 > "/dev/stderr"
			status = 2
			next
		}
		{
			why = $0
			sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, "", why)
			printf "%d\t%s\t%s\t%s\n", NR, $1, $2, why
		}
		END { exit status }' "$table"
}
if [ "${1:-}" = --rows ] && [ "$#" -eq 1 ]; then
	rows
	exit
fi
[ "$#" -ge 2 ] || usage
all=$(rows)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

readable() {
	[ -r "$1" ] || {
		echo "skips: cannot read $1" >&2
		exit 1
	}
}
# record JUNIT: stops unless JUNIT is ctest's JUnit record of a run.
record() {
	readable "$1"
	grep -q '^<testsuite ' "$1" || {
		echo "skips: $1 is not the JUnit record of a ctest run (--output-junit)" >&2
		exit 1
	}
}

# The skipped tests of a record, or the reasons too, from its testcases:
# ctest escapes what a test printed, so a line that begins with a tag is
# one of ctest's own.
# shellcheck disable=SC2016 # awk's program
junit='
function text(s) {
	gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
	gsub(/&amp;/, "\\&", s)
	return s
}
/^[ \t]*<testcase name="/ {
	name = $0
	sub(/^[ \t]*<testcase name="/, "", name)
	sub(/".*/, "", name)
	name = text(name); skipped = 0; out = 0; n = 0
	next
}
/^[ \t]*<skipped / { skipped = 1; if (!reasons) print name; next }
/^[ \t]*<system-out>/ { out = 1; sub(/^[ \t]*<system-out>/, "") }
out {
	line = $0
	if (sub(/<\/system-out>.*$/, "", line)) out = 0
	if (line != "" || out) lines[++n] = text(line)
}
reasons && skipped && /^[ \t]*<\/testcase>/ {
	# GoogleTest gives the reason between its "FILE:LINE: Skipped" line
	# and its "[  SKIPPED ]" one; a script that exits 77 gives it last.
	why = ""; from = 0
	for (i = 1; i <= n; i++) {
		if (lines[i] ~ /: Skipped$/) { from = i; why = "" }
		else if (from && lines[i] ~ /^\[  SKIPPED \]/) break
		else if (from) why = why (why == "" ? "" : " ") lines[i]
	}
	if (!from)
		for (i = n; i >= 1 && why == ""; i--) why = lines[i]
	print FILENAME ": " name ": " why
	skipped = 0
}'

if [ "$1" = --reasons ]; then
	shift
	for file; do
		record "$file"
		awk -v reasons=1 "$junit" "$file"
	done
	exit 0
fi

# The places and, in $tmp/N, the Nth one's skips, a name a line.
places=
if [ "$1" = --log ]; then
	log=$2
	shift 2
	[ "$#" -ge 1 ] || usage
	readable "$log"
	runs=$(grep -c '^Test project ' "$log") || true
	[ "$runs" -eq "$#" ] || {
		echo "skips: $log holds $runs ctest runs, not one for each of: $*" >&2
		exit 1
	}
	awk -v tmp="$tmp" '
		/^Test project / { n++; printf "" >(tmp "/" n); next }
		/^[ \t]*[0-9]+ - .* \(Skipped\)$/ {
			sub(/^[ \t]*[0-9]+ - /, ""); sub(/ \(Skipped\)$/, "")
			print >(tmp "/" n)
		}' "$log"
	places=$*
else
	[ "$(($# % 2))" -eq 0 ] || usage
	n=0
	while [ "$#" -gt 0 ]; do
		n=$((n + 1))
		record "$2"
		awk -v reasons=0 "$junit" "$2" >"$tmp/$n"
		places="$places $1"
		shift 2
	done
fi

status=0
n=0
for place in $places; do
	n=$((n + 1))
	# The rows of the place: TEST, a tab, WHY.
	rows=$(printf '%s\n' "$all" | while IFS=$(printf '\t') read -r _ pattern test why; do
		# shellcheck disable=SC2254 # the place's column is a pattern
		case $place in $pattern) printf '%s\t%s\n' "$test" "$why" ;; esac
	done)
	# The run's skips against the rows.
	printf '%s\n' "$rows" | awk -F '\t' -v place="$place" '
		FILENAME == "-" { if (NF) { test[++rows] = $1; why[rows] = $2 }; next }
		{
			skips++
			declared = 0
			for (i = 1; i <= rows; i++)
				if ($0 ~ ("^(" test[i] ")$")) { declared = 1; seen[i] = 1 }
			if (!declared) {
				printf "skips: %s: %s skipped, which tests/skips does not declare for %s\n", place, $0, place > "/dev/stderr"
				bad = 1
			}
		}
		END {
			for (i = 1; i <= rows; i++)
				if (!seen[i]) {
					printf "skips: %s: no test matching %s skipped, which tests/skips expects: %s\n", place, test[i], why[i] > "/dev/stderr"
					bad = 1
				}
			if (bad) exit 1
			printf "skips: %s: %d skipped, as tests/skips expects\n", place, skips
		}' - "$tmp/$n" || status=1
done
exit "$status"
