# shellcheck shell=bash
# What the check scripts share, sourced by installed.sh, release.sh and
# packager-flags.sh: a scratch folder that goes away at exit, a count of
# failed checks, the verdict once all of them have run, and a configure of
# the source afresh as the build under test was configured.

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
