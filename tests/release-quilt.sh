#!/usr/bin/env bash
# Checks the source release as a distribution packages it:
#
#   release-quilt.sh BUILD_DIR TARBALL EATMYDATA
#
# TARBALL, the release that the release check made from a commit tagged as
# the release, is the orig tarball of a 3.0 (quilt) package, made by
# PACKAGING.md's commands for a distribution's package, whose changelog is
# its own: VERSION-1 alone.  It builds with its tests, under EATMYDATA (the
# eatmydata that configure found), the programs that it makes print the
# rate, and lintian says nothing of it but what its packager mends.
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

# A distribution's package of the release, made by the commands that
# PACKAGING.md gives packagers, run as written from the top of the unpacked
# tarball, with a bug number in the place that they leave for the ITP's:
# the tarball is the orig tarball of a 3.0 (quilt) package whose changelog
# is its own, VERSION-1 alone.  The first command installs what they run,
# which configure required of this machine already; it is not run here,
# where it could ask sudo: tools/fresh-debian runs it on a brand-new root.
# The last, the build, runs as a packager's build does (debian_build),
# under eatmydata, as pbuilder and sbuild are often set up to, which
# preloads a 64-bit library into every process.  Its tests run, and its
# programs print the rate.
quilt=$tmp/quilt/$name
mkdir -p "$tmp/quilt"
cp "$tarball" "$tmp/quilt/"
tar -xzf "$tarball" -C "$tmp/quilt"
commands=$(sh "$quilt/tools/readme-commands" quilt "$quilt/PACKAGING.md") || exit 1
[[ $commands == *'#XXXXXX'* ]] ||
	fail "the packagers' commands leave no place (#XXXXXX) for the ITP's bug number"
expect "the packagers' first command" "$(head -n 1 <<<"$commands")" "sh tools/install-deps quilt"
expect "the packagers' last command" "$(tail -n 1 <<<"$commands")" "dpkg-buildpackage --no-sign"
if ! (cd "$quilt" && DEBFULLNAME="A Packager" DEBEMAIL=packager@example.org \
	sh -eu -c "$(sed '1d; $d; s/#XXXXXX/#1000000/' <<<"$commands")") >"$tmp/quilt/commands.log" 2>&1; then
	cat "$tmp/quilt/commands.log" >&2
	fail "the packagers' commands failed"
	exit 1
fi
changelog=$quilt/debian/changelog
source=$(dpkg-parsechangelog -l "$changelog" -S Source)
expect "the changelog's versions" \
	"$(dpkg-parsechangelog -l "$changelog" --all --format rfc822 | sed -n 's/^Version: //p' | one_line)" \
	"$version-1 "
expect "the bugs that it closes" "$(dpkg-parsechangelog -l "$changelog" -S Closes)" 1000000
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

# lintian finds nothing in the source package or the packages, but what
# their packager mends once tickrate has a public address (a watch file,
# a homepage, upstream metadata), and what the suites' table says of this
# machine's lintian.
rows=$(sh "$source_dir/tools/fresh-debian.d/read-suites" suite tags) || exit 1
suppress=$(awk -F '\t' -v suite="$(this_suite)" '$1 == suite && $2 != "-" { print "," $2 }' <<<"$rows")
mkdir "$tmp/lintian"
# shellcheck disable=SC2046 # one word an option
if ! TMPDIR=$tmp/lintian lintian $(lintian_options) \
	--suppress-tags "debian-watch-file-is-missing,no-homepage-field,upstream-metadata-file-is-missing$suppress" \
	"$tmp/quilt/${source}_$version-1_$(dpkg --print-architecture).changes" \
	2> >(grep -v 'root privileges' >&2); then
	fail "lintian"
fi

verdict "release-quilt"
