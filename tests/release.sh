#!/usr/bin/env bash
# Checks the source release made by the dist target of the build in
# BUILD_DIR, as meson's dist and autotools' distcheck check theirs:
#
#   release.sh BUILD_DIR
#
# - it is one tickrate-VERSION.tar.gz, holding under tickrate-VERSION/
#   exactly the committed tree of HEAD;
# - a clone of that commit at another path, under another umask and time
#   zone, with untracked files in it, makes the same bytes;
# - unpacked, it configures, builds and passes its own tests;
# - it makes the same Debian package, byte for byte, when built twice at
#   two paths, under two umasks, in two time zones and locales, at two
#   times, with no SOURCE_DATE_EPOCH.
#
# Where the target says that it needs a git checkout, as in an unpacked
# tarball, there is no release to check, and this skips (status 77).
#
# The builds use the compiler and generator of BUILD_DIR, the build type that
# a package is built with when none is given, and the project's flags alone:
# debugging information names the paths of a build, unless flags that are
# made for one path map them (as dpkg-buildflags does with -ffile-prefix-map).
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=checks.sh
. "$source_dir/tests/checks.sh"

name=tickrate-$(cached CMAKE_PROJECT_VERSION)

if ! cmake --build "$build" --target dist >"$tmp/dist.log" 2>&1; then
	if grep -q 'dist needs a git checkout' "$tmp/dist.log"; then
		echo "skipped: dist needs a git checkout, which $source_dir is not"
		exit 77
	fi
	cat "$tmp/dist.log" >&2
	echo "FAIL: the dist target failed" >&2
	exit 1
fi
tarball=$build/$name.tar.gz

# Every entry under the top folder, and the files those of the commit.
outside=$(tar -tzf "$tarball" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "outside the top folder $name/: $outside"
if ! diff -u --label 'git ls-tree HEAD' --label "$name.tar.gz" \
	<(git -C "$source_dir" ls-tree -r --name-only HEAD | LC_ALL=C sort) \
	<(tar -tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort) >&2; then
	fail "the source tarball is not the committed tree"
fi

# The commit, fetched into a repository of its own elsewhere, checked out
# under another umask, given untracked files, and made into a tarball in
# another time zone.
clone=$tmp/clone/at/another/depth
(
	umask 002
	git init --quiet "$clone"
	git -C "$clone" fetch --quiet "$source_dir" HEAD
	git -C "$clone" checkout --quiet --detach FETCH_HEAD
	echo scratch >"$clone/stray.txt"
	mkdir "$clone/stray"
	echo scratch >"$clone/stray/notes.txt"
	cmake_as_built -S "$clone" -B "$clone/out" &&
		TZ=XYZ-14 cmake --build "$clone/out" --target dist
) >"$tmp/clone.log" 2>&1 || {
	cat "$tmp/clone.log" >&2
	echo "FAIL: a clone of the commit made no source release" >&2
	exit 1
}
cmp "$tarball" "$clone/out/$name.tar.gz" >&2 ||
	fail "a clone elsewhere made another source tarball"

# build_package DIR UMASK TZ LOCALE TESTS: unpack the tarball in DIR, then
# configure, build and package it there, as a packager would, and with
# TESTS ON, build and run its tests too.
build_package() {
	local dir=$1 tests=$5
	mkdir -p "$dir"
	tar -xzf "$tarball" -C "$dir"
	(
		umask "$2"
		export TZ=$3 LC_ALL=$4
		unset SOURCE_DATE_EPOCH CXXFLAGS CPPFLAGS LDFLAGS
		cd "$dir"
		cmake_as_built -S "$name" -B out -DBUILD_TESTING="$tests" &&
			cmake --build out --config Release &&
			if [ "$tests" = ON ]; then
				ctest --test-dir out -C Release --output-on-failure
			fi &&
			cpack --config out/CPackConfig.cmake -C Release -B out/package
	) >"$dir.log" 2>&1 || {
		cat "$dir.log" >&2
		echo "FAIL: the unpacked source tarball does not build and pass in $dir" >&2
		exit 1
	}
}

build_package "$tmp/a" 022 UTC0 C ON
# A second later at least, so that a time stamp of the build would show.
sleep 1
build_package "$tmp/b/at/another/depth" 002 XYZ-14 C.UTF-8 OFF

a=$(echo "$tmp"/a/out/package/*.deb)
b=$(echo "$tmp"/b/at/another/depth/out/package/*.deb)
if ! cmp "$a" "$b" >&2; then
	fail "two builds of the same source made different packages"
	for member in $(ar t "$a"); do
		cmp -s <(ar p "$a" "$member") <(ar p "$b" "$member") ||
			echo "  $member differs" >&2
	done
	diff <(ar tv "$a") <(ar tv "$b") >&2 || true
	diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") >&2 || true
fi

verdict "release"
