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

version=$(cached CMAKE_PROJECT_VERSION)
name=tickrate-$version
head=$("$git" -C "$source_dir" rev-parse --verify HEAD)

# clone DIR: fetch the commit into a new repository DIR, and check it out.
clone() {
	"$git" init --quiet "$1" || return 1
	# A shallow checkout can give its commit only with its shallow roots,
	# which git otherwise rejects, exiting 0.
	"$git" -C "$1" fetch --quiet --update-shallow "$source_dir" HEAD || return 1
	[ "$("$git" -C "$1" rev-parse FETCH_HEAD)" = "$head" ] || {
		echo "the fetch gave $("$git" -C "$1" rev-parse FETCH_HEAD), not $head"
		return 1
	}
	"$git" -C "$1" checkout --quiet --detach FETCH_HEAD
}

# dist_from_clone DIR UMASK TZ [UNTRACKED]: clone the commit in DIR under
# UMASK, give it untracked files if asked, and make its tarball in the time
# zone TZ.
dist_from_clone() {
	local dir=$1
	mkdir -p "$(dirname "$dir")"
	(
		umask "$2"
		clone "$dir" || exit 1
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

# refuses WHAT SAYS COMMAND...: COMMAND fails, and says SAYS, however its
# lines are wrapped.
refuses() {
	local what=$1 says=$2 out
	shift 2
	if out=$("$@" 2>&1); then
		fail "$what went on"
	elif [[ $(echo "$out" | tr -s '[:space:]' ' ') != *"$says"* ]]; then
		fail "$what stopped without saying '$says':"$'\n'"$out"
	fi
}

# A commit whose version, newest changelog entry and page's date disagree
# configures as a packager's build does, and dist and developer mode refuse
# it, saying what disagrees.  Each row is a file, the sed script that puts
# it out of step, and what they say.
step=$tmp/out-of-step
clone "$step" >"$step.log" 2>&1 || {
	cat "$step.log" >&2
	exit 1
}
while IFS='|' read -r file edit says; do
	"$git" -C "$step" checkout --quiet --detach "$head"
	sed -i "$edit" "$step/$file"
	if ! "$git" -C "$step" -c user.name=release.sh -c user.email=release.sh@localhost \
		-c commit.gpgsign=false commit --quiet --no-verify -am "$file out of step" >&2; then
		fail "'$edit' changed nothing in $file"
		continue
	fi
	if ! cmake_as_built -S "$step" -B "$step/plain" -DBUILD_TESTING=OFF >"$step.log" 2>&1; then
		cat "$step.log" >&2
		fail "configure stopped on $file out of step ($edit)"
	fi
	refuses "dist with $file out of step ($edit)" "$says" \
		cmake --build "$step/plain" --target dist
	refuses "developer mode with $file out of step ($edit)" "$says" \
		cmake_as_built -S "$step" -B "$step/dev" -DBUILD_TESTING=OFF -DTICKRATE_DEVELOPER_MODE=ON
done <<EOF
debian/changelog|1s/(\([^)]*\))/(\1-1)/|the newest entry is not for $version: tickrate ($version-1)
debian/changelog|0,/^ -- /s/>  .*/>  Thu, 01 Jan 1970 00:00:00 +0000/|the date in its .TH line is not 1970-01-01,
man/tickrate.1|s/^\(\.TH [^ ]* [^ ]* \)[^ ]*/\11970-01-01/|the date in its .TH line is not
EOF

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

# A distribution's package of the release, as a packager makes it: the
# tarball is the orig tarball of a 3.0 (quilt) package, whose changelog has
# an entry of its own, VERSION-1, a day after the newest one (a day later,
# and not today, so that its packages are reproducible too).  It builds, its
# tests run, and its programs print the rate.
quilt=$tmp/quilt/$name
mkdir -p "$quilt"
tar -xzf "$tarball" -C "$tmp/quilt"
changelog=$quilt/debian/changelog
source=$(dpkg-parsechangelog -l "$changelog" -S Source)
cp "$tarball" "$tmp/quilt/${source}_$version.orig.tar.gz"
echo '3.0 (quilt)' >"$quilt/debian/source/format"
{
	printf '%s (%s-1) unstable; urgency=medium\n\n' "$source" "$version"
	printf '  * Package the %s release.\n\n' "$version"
	printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" \
		"$(date -u -R -d "@$(($(dpkg-parsechangelog -l "$changelog" -S Timestamp) + 86400))")"
	cat "$changelog"
} >"$tmp/changelog"
mv "$tmp/changelog" "$changelog"
(
	unset SOURCE_DATE_EPOCH
	debian_build "$quilt" check
) || exit 1
grep -q 'tests passed' "$quilt.log" ||
	fail "the $version-1 package build ran no tests"
expect "$version-1 source format" \
	"$(sed -n 's/^Format: //p' "$tmp/quilt/${source}_$version-1.dsc")" "3.0 (quilt)"
for package in $(cd "$quilt" && dh_listpackages); do
	deb=$tmp/quilt/${package}_$version-1_$(dpkg --print-architecture).deb
	dpkg-deb -x "$deb" "$tmp/quilt/root" || {
		fail "no $deb"
		continue
	}
	prints_rate "$package $version-1" "$tmp/quilt/root/usr/bin/$package" || true
done

verdict "release"
