#!/bin/sh
# Checks that each test preset runs what its definition in
# CMakePresets.json says, and that the CI presets choose what their names
# promise: a preset that ran too little, or nothing, built with the wrong
# compiler, or left warnings as warnings, would pass all the same.
#
#   presets.sh SOURCE_DIR BUILD_DIR
#
# What a test preset runs is its filter applied to the tests that its
# configure preset enables: the tests of the product (label product) with
# BUILD_TESTING, the maintainer's checks with TICKRATE_DEVELOPER_MODE.  So
# every configure preset is configured as it is into a scratch folder, with
# nothing built, and each test preset's filter is applied, by ctest -N, to
# the tests of BUILD_DIR, which has them all.  Each is held by labels and
# names, not counts.  A BUILD_DIR without the tests of the product has
# nothing to apply the filters to: the check says so, and exits 77, a skip,
# once the rest has passed.
set -eu

source_dir=$(cd "$1" && pwd)
tests_dir=$(cd "$2" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

# What each test preset runs: the cases of the test's table alone (table),
# the tests of the product and no maintainer's check (product), every test
# (all), or every test but those labelled source (all-but-source).
rows='quick table
check product
dev all
ci all
ci-clang all-but-source'

# A folder of links to the source tree's own files, less its build folder
# and a user's presets: cmake and ctest, run there, put each preset's build
# where its binaryDir says, and find it there, as they would in the tree
# itself, which is left as it is.
presets=$tmp/tree
mkdir "$presets"
find "$source_dir" -mindepth 1 -maxdepth 1 ! -name build ! -name CMakeUserPresets.json \
	-exec ln -s {} "$presets/" \;
cd "$presets"

# listed: the names that the quoted entries of a --list-presets show.
listed() {
	sed -n 's/^  "\([^"]*\)".*/\1/p'
}

# names CTEST_ARGUMENT...: the tests that ctest -N lists, sorted, one a line.
names() {
	ctest "$@" -N | sed -n 's/^ *Test *#[0-9]*: //p' | LC_ALL=C sort
}

# Each test preset has a row.
for preset in $(ctest --list-presets | listed); do
	printf '%s\n' "$rows" | grep -q "^$preset " ||
		fail "test preset $preset: no row here says what it runs"
done

# The tests of the build under test, by label.
mkdir "$tmp/lists"
names --test-dir "$tests_dir" >"$tmp/lists/all"
names --test-dir "$tests_dir" -L '^product$' >"$tmp/lists/product"
names --test-dir "$tests_dir" -L '^table$' >"$tmp/lists/table"
names --test-dir "$tests_dir" -L '^source$' >"$tmp/lists/source"
grep -vFxf "$tmp/lists/source" "$tmp/lists/all" >"$tmp/lists/all-but-source" || true
build=$tests_dir
judge_filters=true
if [ "$(cached BUILD_TESTING)" != ON ]; then
	echo "The filters are not judged: $tests_dir has no tests of the product" \
		"(BUILD_TESTING is OFF) to apply them to."
	judge_filters=false
elif [ ! -s "$tmp/lists/table" ]; then
	fail "$tests_dir has no cases of the test's table (label table)"
fi

# shown FILE: up to 5 of its lines, on one line.
shown() {
	awk 'NR <= 5 { printf "%s%s", sep, $0; sep = ", " }
		END { if (NR > 5) printf ", and %d more", NR - 5 }' "$1"
}

# selects PRESET RUNS: of the tests of the build under test, the test
# preset PRESET keeps those that RUNS names.  A product preset is held to
# what it keeps of the tests of the product, since its build has no other.
selects() {
	names --preset "$1" --test-dir "$tests_dir" >"$tmp/lists/kept"
	if [ "$2" = product ]; then
		grep -Fxf "$tmp/lists/product" "$tmp/lists/kept" >"$tmp/lists/kept.product" || true
		mv "$tmp/lists/kept.product" "$tmp/lists/kept"
	fi
	LC_ALL=C comm -13 "$tmp/lists/kept" "$tmp/lists/$2" >"$tmp/lists/left-out"
	LC_ALL=C comm -23 "$tmp/lists/kept" "$tmp/lists/$2" >"$tmp/lists/extra"
	[ ! -s "$tmp/lists/left-out" ] || fail "test preset $1 leaves out $(shown "$tmp/lists/left-out")"
	[ ! -s "$tmp/lists/extra" ] || fail "test preset $1 runs $(shown "$tmp/lists/extra") too"
}

# The filters, applied before any preset is configured: ctest 3.25, given
# --preset NAME --test-dir DIR, reads the tests of DIR only while the
# preset's own build folder is empty or missing.
if $judge_filters; then
	while read -r preset runs; do
		selects "$preset" "$runs"
	done <<EOF
$rows
EOF
fi

# Every configure preset, side by side.
mkdir "$tmp/logs"
configure_presets=$(cmake --list-presets | listed)
for preset in $configure_presets; do
	(cmake --preset "$preset" >"$tmp/logs/$preset" 2>&1 ||
		echo >"$tmp/logs/$preset.failed") &
done
wait
for preset in $configure_presets; do
	[ ! -e "$tmp/logs/$preset.failed" ] || {
		cat "$tmp/logs/$preset" >&2
		fail "cmake --preset $preset failed"
	}
done

# tree PRESET: set build to the folder that the test preset PRESET runs
# in, as ctest finds it; or say why not, and fail.
tree() {
	build=$(ctest --preset "$1" -N | sed -n 's/^Test project //p')
	[ -f "$build/CMakeCache.txt" ] && return
	fail "test preset $1 runs in '$build', which no configure preset builds"
	return 1
}

# What each test preset's configure preset enabled, in the folder that the
# test preset runs in.
while read -r preset runs; do
	tree "$preset" || continue
	expect "test preset $preset: BUILD_TESTING" "$(cached BUILD_TESTING)" ON
	case $runs in
	product) expect "test preset $preset: TICKRATE_DEVELOPER_MODE" \
		"$(cached TICKRATE_DEVELOPER_MODE)" OFF ;;
	all*) expect "test preset $preset: TICKRATE_DEVELOPER_MODE" \
		"$(cached TICKRATE_DEVELOPER_MODE)" ON ;;
	esac
done <<EOF
$rows
EOF

# A test preset that finds no test fails (noTestsAction), rather than
# pass having run nothing: asked for a test that no build has.
while read -r preset _; do
	tree "$preset" || continue
	if ctest --preset "$preset" -R '^no test has this name$' >"$tmp/logs/$preset.none" 2>&1; then
		cat "$tmp/logs/$preset.none" >&2
		fail "test preset $preset passes where it finds no test"
	fi
done <<EOF
$rows
EOF

# compiler_id: the compiler that CMake identified for the build in $build.
compiler_id() {
	sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")$/\1/p' \
		"$build"/CMakeFiles/*/CMakeCXXCompiler.cmake
}

# The CI presets make every warning an error, and ci-clang compiles with
# clang.
for preset in ci ci-clang; do
	tree "$preset" || continue
	expect "test preset $preset: CMAKE_COMPILE_WARNING_AS_ERROR" \
		"$(cached CMAKE_COMPILE_WARNING_AS_ERROR)" ON
	[ "$preset" != ci-clang ] || expect "test preset $preset: the compiler" "$(compiler_id)" Clang
done

if ! $judge_filters && [ "$failures" -eq 0 ]; then
	echo "skipped: the test presets' filters, which need the tests of the product"
	exit 77
fi
verdict presets
