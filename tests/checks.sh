#!/bin/sh
# Checks the tests that a build registers against the scripts of a tree:
# every shell script in tests/ is run by some test, named in its command
# (the tests of the product's own, or a check of tests/checks.cmake), so
# that none is left unregistered, or one that configure left out
# (checks-left-out.txt in BUILD_DIR, as cmake/dev-mode.cmake writes it)
# would run where the build has what it needs; every file of the tree that
# a test's command names is there; and a test that may be skipped is
# skipped by the status 77, as autopkgtest's are, so that no other status,
# a failure's 1 say, reads as a skip.
#
#   sh tests/checks.sh SOURCE_DIR BUILD_DIR JQ
#
# The tests are those that ctest lists for BUILD_DIR (--show-only=json-v1,
# read by JQ); the paths that their commands name in BUILD_DIR's own source
# tree are judged in SOURCE_DIR, which is that tree, or a copy of it.
set -eu

source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
jq=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

built_from=$(cached CMAKE_HOME_DIRECTORY)
ctest --test-dir "$build" --show-only=json-v1 >"$tmp/tests.json"

# name<TAB>path: each path under the build's source tree, less the build
# itself, that a test's command names, from the top of the tree.
# shellcheck disable=SC2016 # jq's variables
"$jq" -r --arg src "$built_from/" --arg build "$build/" '
	.tests[] | .name as $name | .command[]?
	| select(startswith($src) and (startswith($build) | not))
	| "\($name)\t\(ltrimstr($src))"' "$tmp/tests.json" >"$tmp/named"

# The checks that the build left out, as configure names them, with the
# words of their commands: their scripts are run where the build has them.
# shellcheck disable=SC2016 # awk's variables
awk -F '\t' -v src="$built_from/" -v build="$build/" 'index($2, src) == 1 && index($2, build) != 1 {
	print $1 " (left out)\t" substr($2, length(src) + 1) }' "$build/checks-left-out.txt" >>"$tmp/named"

tab=$(printf '\t')
while IFS=$tab read -r name path; do
	[ -e "$source_dir/$path" ] ||
		fail "$name runs $path, which $source_dir lacks"
done <"$tmp/named"

# The shell scripts of tests/, as the shellcheck check finds them.
for file in "$source_dir"/tests/*; do
	if [ ! -f "$file" ] || ! shell_script "$file"; then
		continue
	fi
	path=tests/${file##*/}
	cut -f2 "$tmp/named" | grep -qxF "$path" ||
		fail "$path: no test runs it; declare its check in tests/checks.cmake"
done

# shellcheck disable=SC2016 # jq's variables
"$jq" -r '.tests[] | .name as $name | .properties[]?
	| select(.name == "SKIP_RETURN_CODE" and .value != 77)
	| "\($name)\t\(.value)"' "$tmp/tests.json" >"$tmp/skips"
while IFS=$tab read -r name code; do
	fail "$name is skipped by the status $code, not 77: its failure would read as a skip"
done <"$tmp/skips"

verdict checks
