#!/usr/bin/env bash
# Checks that the source release builds its packages the same anywhere,
# at any time:
#
#   release-packages.sh BUILD_DIR TARBALL LIBFAKETIME
#
# TARBALL, the release that the release check made, unpacked, builds as a
# Debian source package and its packages, with their tests, a week ahead
# under faketime's library (LIBFAKETIME, which configure found).  Built
# again elsewhere, a second later, under umask 077, in another time zone and
# locale, without the tests, it makes the same packages byte for byte.
set -euo pipefail

build=$(cd "$1" && pwd)
tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
libfaketime=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

name=tickrate-$(cached CMAKE_PROJECT_VERSION)

# package DIR UMASK TZ LOCALE check|nocheck COMMAND...: unpack the tarball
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

# The source package and the packages, with the tests, a week ahead, as
# reprotest varies the time: faketime's 64-bit library is preloaded into
# every process, whose tests must pass all the same.  Then the packages
# alone, a second later at least, so that a time stamp of the build, a
# file's or the clock's, would show.
package "$tmp/a" 022 UTC0 C check \
	env LD_PRELOAD="$libfaketime" FAKETIME=+7d dpkg-buildpackage
sleep 1
package "$tmp/b/at/another/depth" 077 XYZ-14 C.UTF-8 nocheck dpkg-buildpackage -b
grep -q 'tests passed' "$tmp/a/$name.log" ||
	fail "the package build ran no tests"

same_packages "$tmp/b/at/another/depth" "$tmp/a" || true

verdict "release-packages"
