#!/bin/sh
# Checks the manual page PAGE as mandoc lints it, and as a user reads it
# with man-db and groff, Debian's man, at 80 columns: no warning from groff,
# no line wider than that, and no "BSD" where the page names its system.
#
#   manpage.sh PAGE
set -eu

page=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

status=0
mandoc -Tlint -Wwarning "$page" || status=1

# man-db's seccomp sandbox kills a process that a preloaded library, such as
# libfaketime under reprotest, makes do what the sandbox does not expect.
if ! MAN_DISABLE_SECCOMP=1 LC_ALL=C MANWIDTH=80 man --warnings -E ascii -P cat -l "$page" \
	>"$tmp/page" 2>"$tmp/warnings"; then
	echo "FAIL: man could not render $page" >&2
	status=1
fi
if [ -s "$tmp/warnings" ]; then
	echo "FAIL: groff warns about $page:" >&2
	cat "$tmp/warnings" >&2
	status=1
fi
awk 'length > 80 { print "FAIL: " length " columns: " $0; bad = 1 }
	END { exit bad }' "$tmp/page" >&2 || status=1
if grep -n 'BSD' "$tmp/page" >&2; then
	echo "FAIL: the page is labelled BSD" >&2
	status=1
fi
exit $status
