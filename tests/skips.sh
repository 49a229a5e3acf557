#!/bin/sh
# Holds a place that runs the tests to the skips that it expects:
#
#   sh tests/skips.sh LOG PLACE...
#
# LOG holds the output of one ctest run a PLACE, in that order, each from
# its "Test project" line; other output may come between them.  For each
# run, the tests that ctest lists as "(Skipped)" must be those that the
# rows of tests/skips declare for its place, each row matching at least one
# of them.  It names every skip that no row declares, and every row that
# matched no skip, and exits 1 for either; a log that holds other than one
# run a place fails too.
#
#   sh tests/skips.sh --rows
#
# prints the table's rows, LINE, PLACE, TEST and WHY, tab-separated, as
# every reader of it takes them; a row that lacks one of them is named,
# and the reader exits 2.
set -eu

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

[ "$#" -ge 2 ] || {
	echo "usage: sh tests/skips.sh LOG PLACE... | --rows" >&2
	exit 2
}
log=$1
shift
all=$(rows)
[ -r "$log" ] || {
	echo "skips: cannot read $log" >&2
	exit 1
}
runs=$(grep -c '^Test project ' "$log") || true
[ "$runs" -eq "$#" ] || {
	echo "skips: $log holds $runs ctest runs, not one for each of: $*" >&2
	exit 1
}

status=0
run=0
for place in "$@"; do
	run=$((run + 1))
	# The rows of the place: TEST, a tab, WHY.
	rows=$(printf '%s\n' "$all" | while IFS=$(printf '\t') read -r _ pattern test why; do
		# shellcheck disable=SC2254 # the place's column is a pattern
		case $place in $pattern) printf '%s\t%s\n' "$test" "$why" ;; esac
	done)
	# The run's skips, from ctest's list of the tests that did not run,
	# against the rows.
	printf '%s\n' "$rows" | awk -F '\t' -v run="$run" -v place="$place" '
		FILENAME == "-" { if (NF) { test[++rows] = $1; why[rows] = $2 }; next }
		/^Test project / { n++; next }
		n != run || !/^[ \t]*[0-9]+ - .* \(Skipped\)$/ { next }
		{
			name = $0
			sub(/^[ \t]*[0-9]+ - /, "", name)
			sub(/ \(Skipped\)$/, "", name)
			skips++
			declared = 0
			for (i = 1; i <= rows; i++)
				if (name ~ ("^(" test[i] ")$")) { declared = 1; seen[i] = 1 }
			if (!declared) {
				printf "skips: %s: %s skipped, which tests/skips does not declare for %s\n", place, name, place > "/dev/stderr"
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
		}' - "$log" || status=1
done
exit "$status"
