#!/usr/bin/env bash
# Shows the autopkgtests that judge the installed programs a broken one,
# which they must fail on: installed, beside the built programs, which it
# must pass; product-tests, whose table must fail a program that is
# not the build's, since it tests the installed ones; and toolchain, which
# judges a build of its own, and must fail where the toolchain changes
# what the build makes.
#
#   autopkgtests.sh SOURCE_DIR PROGRAMS BUILD_DIR CCACHE
#
# PROGRAMS is the folder of the built programs and their programs.txt.  The
# tests run from a copy of SOURCE_DIR (copy_tree), as autopkgtest runs them
# from the source package unpacked, each with an AUTOPKGTEST_TMP of its
# own.  For installed, the "installed" packages
# are fixtures on PATH: each program of debian/control, a dpkg-query that
# says that its package is installed, and a man that names a page.
# product-tests is given the fixtures' folder in TICKRATE_TEST_PROGRAMS_DIR
# in place of /usr/bin, and builds its tests as a testbed would.  The
# restrictions of debian/tests/control are read too: no test's may let
# the archive ignore its failure.
#
# The copy, the fixtures and the tests' builds are in BUILD_DIR/autopkgtests,
# cleared first, and the builds compile through CCACHE, whose cache is
# BUILD_DIR/autopkgtests.ccache: so each run has the same paths, and a run
# on a tree that differs from the last by an edit, as each fault of this
# check does, compiles only what the edit changed.  Runs on one build
# must therefore go one at a time, as the test's RESOURCE_LOCK has them.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
programs=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
ccache=$4
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
tmp=$build/autopkgtests
rm -rf "$tmp"
mkdir -p "$tmp/tree"
copy_tree "$tmp/tree"
source_dir=$tmp/tree
# ccache as its own defaults have it, whatever a caller set, but that a
# compiler is known by what it says it is: toolchain's wrapper, written
# anew each run, is the compiler that it runs.
for variable in $(env | sed -n 's/^\(CCACHE_[A-Za-z0-9_]*\)=.*/\1/p'); do
	unset "$variable"
done
export CMAKE_CXX_COMPILER_LAUNCHER=$ccache CCACHE_DIR=$build/autopkgtests.ccache \
	CCACHE_COMPILERCHECK='%compiler% --version'

packages=$(sed -n 's/^Package: //p' "$source_dir/debian/control")
hz=$(getconf CLK_TCK)

# fixture DIR PROGRAM PAGE: DIR/bin holds each package's program, PROGRAM
# (a path, or - for the built one), dpkg-query, and a man -w that prints
# PAGE.
fixture() {
	local dir=$1 program=$2 page=$3 name
	mkdir -p "$dir/bin"
	for name in $packages; do
		if [ "$program" = - ]; then
			ln -s "$programs/$name" "$dir/bin/$name"
		else
			cp "$program" "$dir/bin/$name"
		fi
	done
	printf '#!/bin/sh\necho installed\n' >"$dir/bin/dpkg-query"
	printf '#!/bin/sh\necho %s\n' "$page" >"$dir/bin/man"
	chmod +x "$dir"/bin/*
}

# Broken programs, each a script.
printf '#!/bin/sh\necho "rate: %s"\n' "$hz" >"$tmp/another-text"
printf '#!/bin/sh\necho "%s" 2>/dev/null\nexit 0\n' "$(report_line "$hz")" >"$tmp/write-error-ignored"

# what | program | page | status | what it says, or -
n=0
while IFS='|' read -r what program page status says; do
	n=$((n + 1))
	dir=$tmp/$n
	fixture "$dir" "${program//@tmp@/$tmp}" "${page//@source@/$source_dir}"
	mkdir "$dir/tmp"
	actual=0
	(cd "$source_dir" && PATH="$dir/bin:$PATH" AUTOPKGTEST_TMP=$dir/tmp sh debian/tests/installed) \
		>"$dir/out" 2>&1 || actual=$?
	before=$failures
	expect "installed, $what: the status" "$actual" "$status"
	[ "$says" = - ] || grep -qF -- "$says" "$dir/out" || fail "installed, $what: did not say '$says'"
	[ "$failures" -eq "$before" ] || sed 's/^/  | /' "$dir/out" >&2
done <<'EOF'
the built programs|-|@source@/man/tickrate.1|0|all installed checks passed
a program that prints another text|@tmp@/another-text|@source@/man/tickrate.1|1|printed 'rate:
a program that ignores a write error|@tmp@/write-error-ignored|@source@/man/tickrate.1|1|>/dev/full exited 0
no page|-|@source@/man/none.1|1|names no page that is there
EOF

# product-tests, against the programs that print another text.
dir=$tmp/product
fixture "$dir" "$tmp/another-text" -
mkdir "$dir/tmp"
actual=0
(cd "$source_dir" && TICKRATE_TEST_PROGRAMS_DIR=$dir/bin AUTOPKGTEST_TMP=$dir/tmp \
	sh debian/tests/product-tests) >"$dir/out" 2>&1 || actual=$?
if [ "$actual" -eq 0 ] || ! grep -q 'tests failed out of' "$dir/out"; then
	tail -n 40 "$dir/out" >&2
	fail "product-tests, against programs that print another text: exited $actual, its table failing none"
fi

# Each test's restrictions: alone's is skippable, since a testbed that had
# the 32-bit C library before it cannot tell, and says so by status 77;
# the others have none.  A skip is no failure, but flaky, say, would let
# the archive ignore every failure of the test.
seen=
while IFS='|' read -r tests restrictions; do
	seen="$seen $tests"
	want=
	[ "$tests" != alone ] || want=skippable
	expect "debian/tests/control: the restrictions of $tests" "$restrictions" "$want"
done < <(awk -v RS= '
	{
		gsub(/\n[ \t]+/, " ")
		tests = restrictions = ""
		n = split($0, lines, "\n")
		for (i = 1; i <= n; i++) {
			if (sub(/^Tests:[ \t]*/, "", lines[i]))
				tests = lines[i]
			else if (sub(/^Restrictions:[ \t]*/, "", lines[i]))
				restrictions = lines[i]
		}
		if (tests != "")
			print tests "|" restrictions
	}' "$source_dir/debian/tests/control")
case "$seen " in
*" alone "*) ;;
*) fail "debian/tests/control: no test alone, in what was read:$seen" ;;
esac

# toolchain judges a build of its own, not the programs that a caller
# names: against those that print another text, it passes; with a
# compiler whose link lines pull libstdc++ in after all, a toolchain
# change that the source cannot see, it fails.
dir=$tmp/toolchain
mkdir -p "$dir/tmp" "$dir/bin"
actual=0
(cd "$source_dir" && TICKRATE_TEST_PROGRAMS_DIR=$tmp/product/bin AUTOPKGTEST_TMP=$dir/tmp \
	sh debian/tests/toolchain) >"$dir/out" 2>&1 || actual=$?
if [ "$actual" -ne 0 ] || ! grep -q '100% tests passed' "$dir/out"; then
	tail -n 40 "$dir/out" >&2
	fail "toolchain, with TICKRATE_TEST_PROGRAMS_DIR naming programs that print another text: exited $actual, not judging its own build alone"
fi
printf '#!/bin/sh\nexec c++ "$@" -Wl,--no-as-needed\n' >"$dir/bin/c++"
chmod +x "$dir/bin/c++"
rm -rf "$dir/tmp" && mkdir "$dir/tmp"
actual=0
(cd "$source_dir" && CXX=$dir/bin/c++ AUTOPKGTEST_TMP=$dir/tmp sh debian/tests/toolchain) \
	>"$dir/out" 2>&1 || actual=$?
if [ "$actual" -eq 0 ] || ! grep -q 'NeedsLibcAlone.*Failed' "$dir/out"; then
	tail -n 40 "$dir/out" >&2
	fail "toolchain, with a compiler that links libstdc++ in: exited $actual, its NeedsLibcAlone cases failing none"
fi

verdict autopkgtests
