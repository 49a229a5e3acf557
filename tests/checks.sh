# shellcheck shell=bash
# What the check scripts share, sourced by installed.sh and release.sh: a
# scratch folder that goes away at exit, a count of failed checks, and the
# verdict once all of them have run.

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
