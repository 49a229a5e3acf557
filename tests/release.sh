#!/usr/bin/env bash
# Checks what a release is made of, from the build in BUILD_DIR:
#
#   release.sh BUILD_DIR
#
# - the source tarball is one tickrate-VERSION.tar.gz, holding under
#   tickrate-VERSION/ exactly the files that git tracks (when git is here);
# - unpacked, it configures and builds;
# - it makes the same Debian package, byte for byte, when built twice at
#   two paths, under two umasks, in two time zones and locales, at two
#   times, with no SOURCE_DATE_EPOCH.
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

# The cached value of VARIABLE in BUILD_DIR.
cached() {
	sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version=$(cached CMAKE_PROJECT_VERSION)
name=tickrate-$version

cpack --config "$build/CPackSourceConfig.cmake" -B "$tmp/source" \
	>"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; exit 1; }
made=$(cd "$tmp/source" && find . -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expect "source packages" "$made" "$name.tar.gz "
# What follows needs that one tarball.
[ "$failures" -eq 0 ] || verdict release
tarball=$tmp/source/$name.tar.gz

# Every entry under the top folder, and files only where git has files.
outside=$(tar -tzf "$tarball" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "outside the top folder $name/: $outside"
if command -v git >/dev/null &&
	[ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
	if ! diff -u --label 'git ls-files' --label "$name.tar.gz" \
		<(git -C "$source_dir" ls-files | LC_ALL=C sort) \
		<(tar -tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort) >&2; then
		fail "the source tarball is not the tree that git tracks"
	fi
else
	echo "note: $source_dir is not a git work tree; its file list is not compared" >&2
fi

# build_package DIR UMASK TZ LOCALE: unpack the tarball in DIR, then
# configure, build and package it there, as a packager would.
build_package() {
	local dir=$1
	mkdir -p "$dir"
	tar -xzf "$tarball" -C "$dir"
	(
		umask "$2"
		export TZ=$3 LC_ALL=$4
		unset SOURCE_DATE_EPOCH CXXFLAGS CPPFLAGS LDFLAGS
		cd "$dir"
		cmake -S "$name" -B out -G "$(cached CMAKE_GENERATOR)" \
			-DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" \
			-DBUILD_TESTING=OFF &&
			cmake --build out &&
			cpack --config out/CPackConfig.cmake -B out/package
	) >"$dir.log" 2>&1 || {
		cat "$dir.log" >&2
		echo "FAIL: the unpacked source tarball does not build in $dir" >&2
		exit 1
	}
}

build_package "$tmp/a" 022 UTC0 C
# A second later at least, so that a time stamp of the build would show.
sleep 1
build_package "$tmp/b/at/another/depth" 002 XYZ-14 C.UTF-8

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
