#!/usr/bin/env bash
# The release-packages check, which HACKING.md describes:
#
#   release-packages.sh BUILD_DIR TARBALL
#
# TARBALL is the source release that the release check made.
set -euo pipefail

build=$(cd "$1" && pwd)
tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

name=tickrate-$(cached CMAKE_PROJECT_VERSION)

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

verdict "release-packages"
