#!/usr/bin/env bash
# Checks the source release that the dist target makes, as meson's dist and
# autotools' distcheck check theirs:
#
#   release.sh BUILD_DIR GIT OUT_DIR
#
# Two clones of the source tree as it stands (clone_tree: HEAD, fetched into
# repositories of their own, a shallow checkout will do and is left as it
# is, with a commit of the tracked files' uncommitted changes), where that
# commit is tagged as the release, at two paths, under umasks 022 and 077,
# in two time zones, one with untracked files, make the same bytes.
# They hold, under tickrate-VERSION/, exactly the tracked files, each entry
# with the mode 0644 or 0755.  So it judges the working tree, as the other
# checks do, less its untracked files.  The clones are configured with the
# compiler and generator of BUILD_DIR; GIT is the git that configure found.  The tarball is left in
# OUT_DIR, made anew, for the release-packages and release-quilt checks,
# which ctest runs after this one (a fixture), beside each other.
set -euo pipefail

build=$(cd "$1" && pwd)
git=$2
out=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

version=$(cached CMAKE_PROJECT_VERSION)
name=tickrate-$version

# dist_from_clone DIR UMASK TZ [UNTRACKED]: clone the tree in DIR under
# UMASK, tag it as the release, give it untracked files if asked, and make
# its tarball in the time zone TZ.
dist_from_clone() {
	local dir=$1
	mkdir -p "$(dirname "$dir")"
	(
		umask "$2"
		clone_tree "$dir" || exit 1
		tag_release "$dir" "$version" || exit 1
		if [ -n "${4:-}" ]; then
			echo scratch >"$dir/stray.txt"
			mkdir "$dir/stray"
			echo scratch >"$dir/stray/notes.txt"
		fi
		cmake_as_built -S "$dir" -B "$dir/out" -DBUILD_TESTING=OFF &&
			TZ=$3 cmake --build "$dir/out" --target dist
	) >"$dir.log" 2>&1 || {
		cat "$dir.log" >&2
		echo "FAIL: a clone of the tree in $dir made no source release" >&2
		exit 1
	}
}

dist_from_clone "$tmp/clone" 022 UTC0
dist_from_clone "$tmp/clone2/at/another/depth" 077 XYZ-14 untracked
tarball=$tmp/clone/out/$name.tar.gz
cmp "$tarball" "$tmp/clone2/at/another/depth/out/$name.tar.gz" >&2 ||
	fail "two clones of the tree made two source tarballs"

# Every entry under the top folder, and the files the tracked ones, less
# those deleted from the working tree.
outside=$(tar -tzf "$tarball" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "outside the top folder $name/: $outside"
if ! diff -u --label 'git ls-files' --label "$name.tar.gz" \
	<(LC_ALL=C comm -23 <("$git" -C "$source_dir" ls-files | LC_ALL=C sort) \
		<("$git" -C "$source_dir" ls-files --deleted | LC_ALL=C sort)) \
	<(tar -tzf "$tarball" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort) >&2; then
	fail "the source tarball is not the tree's tracked files"
fi

# Each entry's mode is git's, with the umask that dist pins: files 0644 or
# 0755, folders 0755.  git's own default, 0002, would make them writable by
# the group, whatever the caller's umask.
modes=$(tar -tvzf "$tarball" |
	awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ { print "  " $1, $NF }')
[ -z "$modes" ] ||
	fail "the source tarball has entries of other modes than 0644 and 0755:"$'\n'"$modes"

rm -rf "$out"
mkdir -p "$out"
cp "$tarball" "$out/"

verdict "release"
