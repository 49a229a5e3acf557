#!/usr/bin/env bash
# The release check, which HACKING.md describes:
#
#   release.sh BUILD_DIR GIT
#
# The clones are configured with the compiler and generator of BUILD_DIR;
# GIT is the git that configure found.
set -euo pipefail

build=$(cd "$1" && pwd)
git=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

name=tickrate-$(cached CMAKE_PROJECT_VERSION)
head=$("$git" -C "$source_dir" rev-parse --verify HEAD)

# dist_from_clone DIR UMASK TZ [UNTRACKED]: fetch the commit into a new
# repository DIR, check it out under UMASK, give it untracked files if
# asked, and make its tarball in the time zone TZ.
dist_from_clone() {
	local dir=$1
	mkdir -p "$(dirname "$dir")"
	(
		umask "$2"
		"$git" init --quiet "$dir"
		# A shallow checkout can give its commit only with its shallow
		# roots, which git otherwise rejects, exiting 0.
		"$git" -C "$dir" fetch --quiet --update-shallow "$source_dir" HEAD
		[ "$("$git" -C "$dir" rev-parse FETCH_HEAD)" = "$head" ] || {
			echo "the fetch gave $("$git" -C "$dir" rev-parse FETCH_HEAD), not $head"
			exit 1
		}
		"$git" -C "$dir" checkout --quiet --detach FETCH_HEAD
		if [ -n "${4:-}" ]; then
			echo scratch >"$dir/stray.txt"
			mkdir "$dir/stray"
			echo scratch >"$dir/stray/notes.txt"
		fi
		cmake_as_built -S "$dir" -B "$dir/out" -DBUILD_TESTING=OFF &&
			TZ=$3 cmake --build "$dir/out" --target dist
	) >"$dir.log" 2>&1 || {
		cat "$dir.log" >&2
		echo "FAIL: a clone of the commit in $dir made no source release" >&2
		exit 1
	}
}

dist_from_clone "$tmp/clone" 022 UTC0
dist_from_clone "$tmp/clone2/at/another/depth" 077 XYZ-14 untracked
tarball=$tmp/clone/out/$name.tar.gz
cmp "$tarball" "$tmp/clone2/at/another/depth/out/$name.tar.gz" >&2 ||
	fail "two clones of the commit made two source tarballs"

# Every entry under the top folder, and the files those of the commit.
outside=$(tar -tzf "$tarball" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "outside the top folder $name/: $outside"
if ! diff -u --label 'git ls-tree HEAD' --label "$name.tar.gz" \
	<("$git" -C "$source_dir" ls-tree -r --name-only HEAD | LC_ALL=C sort) \
	<(tar -tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort) >&2; then
	fail "the source tarball is not the committed tree"
fi

# package DIR UMASK TZ LOCALE check|nocheck [OPTION...]: unpack the tarball
# in DIR and build the packages there, in that setting, as debian_build
# does.
package() {
	local dir=$1 umask=$2 tz=$3 locale=$4
	shift 4
	mkdir -p "$dir"
	(
		umask "$umask"
		export TZ=$tz LC_ALL=$locale
		unset SOURCE_DATE_EPOCH
		tar -xzf "$tarball" -C "$dir" && debian_build "$dir/$name" "$@"
	) || exit 1
}

# The source package and the packages, with the tests; then the packages
# alone, a second later at least, so that a time stamp of the build would
# show.
package "$tmp/a" 022 UTC0 C check
sleep 1
package "$tmp/b/at/another/depth" 077 XYZ-14 C.UTF-8 nocheck -b
grep -q 'tests passed' "$tmp/a/$name.log" ||
	fail "the package build ran no tests"

same_packages "$tmp/b/at/another/depth" "$tmp/a" || true

verdict "release"
