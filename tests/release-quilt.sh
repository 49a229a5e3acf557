#!/usr/bin/env bash
# Checks the source release as a distribution packages it:
#
#   release-quilt.sh BUILD_DIR TARBALL EATMYDATA
#
# TARBALL, the release that the release check made, is the orig tarball of
# a 3.0 (quilt) package, whose changelog has an entry of its own,
# VERSION-1.  It builds with its tests, under EATMYDATA (the eatmydata that
# configure found), and the programs that it makes print the rate.
set -euo pipefail

build=$(cd "$1" && pwd)
tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
eatmydata=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

version=$(cached CMAKE_PROJECT_VERSION)
name=tickrate-$version

# A distribution's package of the release, as a packager makes it: the
# tarball is the orig tarball of a 3.0 (quilt) package, whose changelog has
# an entry of its own, VERSION-1, a day after the newest one (a day later,
# and not today, so that its packages are reproducible too).  It builds, its
# tests run, and its programs print the rate.  It builds under eatmydata, as
# pbuilder and sbuild are often set up to, which preloads a 64-bit library
# into every process.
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
	debian_build "$quilt" check "$eatmydata" dpkg-buildpackage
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

verdict "release-quilt"
