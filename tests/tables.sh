#!/usr/bin/env bash
# Checks that no row of the tables that the tools read goes unread, or
# names what does not exist:
#
#   tables.sh SOURCE_DIR BUILD_DIR CTEST
#
# tools/processors and tools/fresh-debian.d/suites, by their readers held
# to this machine (--here): a row that cannot be parsed, that names a
# processor or suite that does not exist, or that says that a processor
# cannot run here while this machine has its emulator, and the lintian
# tags of this machine's suite that its lintian does not know.  tests/skips, by
# its reader: each row's PLACE must match a place that the tools name (its
# header lists them), for the processors and suites of those tables, and
# its TEST must match a test of BUILD_DIR, as CTEST lists them.  Each
# failure names the row, by its table and line.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build=$2
ctest=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"

# The skips' places are judged only where both tables could be read.
places_known=true
processors=$(sh "$source_dir/tools/read-processors" --here name runs place) || {
	fail "tools/processors: the rows above"
	places_known=false
}
suites=$(sh "$source_dir/tools/fresh-debian.d/read-suites" --here suite) || {
	fail "tools/fresh-debian.d/suites: the rows above"
	places_known=false
}
# Said only where distro-info-data cannot tell a suite that Debian has.
[ -r /usr/share/distro-info/debian.csv ] ||
	echo "tables: the suites' names are not judged: no /usr/share/distro-info/debian.csv here (distro-info-data)"

# The lintian tags of this machine's suite, which its lintian must know:
# another suite's are for its own lintian, which refuses one that it does
# not know, in tools/fresh-debian.
suite=$(this_suite)
tags=$(sh "$source_dir/tools/fresh-debian.d/read-suites" suite tags 2>/dev/null |
	awk -F '\t' -v suite="$suite" '$1 == suite && $2 != "-" { print $2 }' | tr ',' ' ') || true
for tag in $tags; do
	lintian-explain-tags "$tag" >/dev/null 2>&1 ||
		fail "tools/fresh-debian.d/suites: $suite's row names the lintian tag $tag, which this machine's lintian does not know"
done

# The places that run the tests: .ci/run's, tools/cross's (NAME-binfmt
# for each processor that qemu runs), and for each suite
# tools/fresh-debian's and its README root's.
binfmt=$(printf '%s\n' "$processors" |
	awk -F '\t' '$2 ~ /^qemu-/ { print "cross-" $1 "-binfmt" }')
# A build of tools/cross-flags takes the place of its processor's, under
# its own name.
flagged=$(grep -v '^#' "$source_dir/tools/cross-flags" | while read -r name of _; do
	[ -n "$name" ] || continue
	printf '%s\n' "$processors" |
		awk -F '\t' -v name="$name" -v of="$of" '$1 == of { sub("^cross-" of, "cross-" name, $3); print $3 }'
done) || true
names=$(printf '%s\n' "$processors" | cut -f 1)
places="ci ci-clang $(printf '%s\n' "$processors" | cut -f 3 | paste -sd ' ' -) $(printf '%s\n' "$binfmt" "$flagged" | paste -sd ' ' -)"
for suite in $suites; do
	places="$places sbuild-$suite autopkgtest-$suite toolchain-$suite readme-$suite-ci readme-$suite-ci-clang readme-$suite-package readme-$suite-quilt"
	for name in $names; do
		places="$places buildd-$suite-$name"
	done
done

tests=$("$ctest" --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$tests" ] || fail "$ctest --test-dir $build -N lists no test"

rows=$(sh "$source_dir/tests/skips.sh" --rows) || fail "tests/skips: the rows above"
while IFS=$'\t' read -r line pattern test _; do
	[ -n "$line" ] || continue
	matched=false
	for place in $places; do
		# shellcheck disable=SC2254 # the place's column is a pattern
		case $place in $pattern) matched=true ;; esac
	done
	$matched || ! $places_known || fail "tests/skips:$line: $pattern matches no place that runs the tests, as the table's header names them"
	# The expression as tests/skips.sh matches it, against each name.
	printf '%s\n' "$tests" | awk -v test="$test" '$0 ~ ("^(" test ")$") { found = 1; exit }
		END { exit !found }' ||
		fail "tests/skips:$line: $test matches no test of $build"
done <<<"$rows"

verdict tables
