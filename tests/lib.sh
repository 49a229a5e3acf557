# shellcheck shell=bash
# What the test scripts share, sourced by install.sh, packager-flags.sh,
# package.sh and release.sh: a scratch folder that goes away at exit, a
# count of failures, the verdict once every comparison has run, a configure
# of the source afresh as the build under test was configured, and a Debian
# package build.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

# expect NAME ACTUAL EXPECTED
expect() {
	[ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}

# one_line: the lines of stdin, sorted as bytes, on one line, for a list
# that expect compares.
one_line() {
	LC_ALL=C sort | tr '\n' ' '
}

# verdict WHAT: exit 1 if a check failed, else say that the WHAT checks passed.
verdict() {
	if [ "$failures" -ne 0 ]; then
		echo "$failures check(s) failed" >&2
		exit 1
	fi
	echo "all $1 checks passed"
}

# cached VARIABLE: its value in the cache of the build under test, whose
# folder the sourcing script sets in build.
cached() {
	sed -n "s/^$1:[A-Z]*=//p" "${build:?the build under test}/CMakeCache.txt"
}

# cmake_as_built -S SOURCE -B BUILD [ARG...]: configure with the generator
# and compiler of $build.
cmake_as_built() {
	cmake -G "$(cached CMAKE_GENERATOR)" \
		-DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" "$@"
}

# debian_build DIR check|nocheck [OPTION...]: dpkg-buildpackage in the
# source tree DIR, as a packager runs it, with or without the tests and with
# the OPTIONs; what it makes lands beside DIR.  What the caller's
# environment says of flags, options and compilers is left out, so that the
# packages are those of Debian's defaults.  Its output goes to DIR.log,
# which is shown when it fails.
debian_build() {
	local dir=$1 tests=$2
	shift 2
	(
		unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS MAKEFLAGS MFLAGS \
			DEB_BUILD_OPTIONS DEB_BUILD_PROFILES DEB_BUILD_MAINT_OPTIONS
		for variable in $(compgen -e); do
			case $variable in
			DEB_*FLAGS*) unset "$variable" ;;
			esac
		done
		if [ "$tests" = nocheck ]; then
			export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
		fi
		cd "$dir" && dpkg-buildpackage --no-sign "$@"
	) >"$dir.log" 2>&1 || {
		cat "$dir.log" >&2
		echo "FAIL: dpkg-buildpackage failed in $dir" >&2
		return 1
	}
}
