#!/usr/bin/env bash
# Shows a check a fault, which it must fail on: one tickrate_fault of
# tests/checks.cmake, or one fault of tools/cross.
#
#   fault.sh SOURCE_DIR BUILD_DIR BUILD SAYS EDIT COMMAND...
#
# The source tree, as it is (uncommitted changes included, less .git and
# the builds), is copied and committed as a git repository of its own; EDIT,
# run by sh at the top of the copy, must change it, and its change is
# committed too.  COMMAND, the check's own, then runs with every word that
# names SOURCE_DIR, or a path in it outside BUILD_DIR, naming the copy; with
# BUILD configure, the copy is configured as BUILD_DIR is, into a build of
# its own that the words naming BUILD_DIR name instead.  COMMAND must fail,
# by a status that is not 77, a skip's, and say SAYS on stdout or stderr.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
mode=$3 says=$4 edit=$5
shift 5
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch
git=$(cached GIT_EXECUTABLE)

copy=$tmp/tree
mkdir "$copy"
copy_tree "$copy"
commit() {
	"$git" -C "$copy" add -A &&
		"$git" -C "$copy" -c user.name=fault.sh -c user.email=fault.sh@localhost \
			-c commit.gpgsign=false commit --quiet --no-verify -m "$1"
}
"$git" init --quiet "$copy"
commit "the tree"
echo "+ $edit"
(cd "$copy" && sh -c "$edit") || {
	echo "FAIL: the fault's edit failed" >&2
	exit 1
}
if [ -z "$("$git" -C "$copy" status --porcelain)" ]; then
	echo "FAIL: the fault's edit changed nothing" >&2
	exit 1
fi
"$git" -C "$copy" diff --stat
commit "the fault"

into=$build
if [ "$mode" = configure ]; then
	into=$copy/build
	cmake_as_built -S "$copy" -B "$into" -DBUILD_TESTING="$(cached BUILD_TESTING)" \
		-DTICKRATE_DEVELOPER_MODE="$(cached TICKRATE_DEVELOPER_MODE)" >"$tmp/configure.log" 2>&1 || {
		cat "$tmp/configure.log" >&2
		echo "FAIL: the copy did not configure" >&2
		exit 1
	}
fi

command=()
for word in "$@"; do
	case $word/ in
	"$build"/*) word=$into${word#"$build"} ;;
	"$source_dir"/*) word=$copy${word#"$source_dir"} ;;
	esac
	command+=("$word")
done
echo "+ ${command[*]}"
status=0
"${command[@]}" >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
echo "(exit status $status)"
case $status in
0) fail "the check passed the fault" ;;
77) fail "the check skipped the fault" ;;
esac
grep -qF -- "$says" "$tmp/out" || fail "the check did not say '$says'"
verdict "fault"
