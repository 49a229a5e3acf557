#!/usr/bin/env bash
# Checks CI's own script, .ci/run, which would otherwise be judged only by
# its passing: each step runs in order, the first that fails stops it and
# fails it, and TICKRATE_SKIP_FRESH_DEBIAN leaves the fresh roots out only
# where CI is unset.
#
#   ci-run.sh SOURCE_DIR
#
# .ci/run runs from a scratch tree that holds it, tools/readme-commands,
# and stubs: a README whose test command is a stub, a table of suites, and
# a tools/install-deps, a tools/cross, a tools/fresh-debian and a cmake
# that record their arguments.  Each stub passes, or fails where the row
# says that its call fails.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

tree=$tmp/tree
mkdir -p "$tree/.ci" "$tree/tools/fresh-debian.d" "$tmp/bin"
cp "$source_dir/.ci/run" "$tree/.ci/run"
cp "$source_dir/tools/readme-commands" "$tree/tools/readme-commands"
cat >"$tree/README.md" <<'EOF'
# stub

```sh
readme-build
readme-test
```
EOF
cat >"$tree/tools/fresh-debian.d/suites" <<'EOF'
# SUITE  CI  LINTIAN-TAGS
first    ci  -
by-hand  -   -
second   ci  -
EOF

# stub PATH: a program that appends its name and arguments to $tmp/calls,
# and fails where that line is $STUB_FAILS.
stub() {
	cat >"$1" <<EOF
#!/bin/sh
call="\${0##*/}\${*:+ \$*}"
echo "\$call" >>"$tmp/calls"
[ "\$call" != "\${STUB_FAILS:-}" ]
EOF
	chmod +x "$1"
}
stub "$tree/tools/install-deps"
stub "$tree/tools/cross"
stub "$tree/tools/fresh-debian"
stub "$tmp/bin/cmake"
stub "$tmp/bin/readme-test"

all='install-deps check cross fresh;readme-test;cross;fresh-debian first;fresh-debian second'
# CI | TICKRATE_SKIP_FRESH_DEBIAN | the call that fails, or - | the calls, in order
n=0
while IFS='|' read -r ci skip fails calls; do
	n=$((n + 1))
	calls=${calls//@all@/$all}
	row="row $n (CI='$ci' TICKRATE_SKIP_FRESH_DEBIAN='$skip', failing: $fails)"
	: >"$tmp/calls"
	before=$failures status=0
	env -u CI -u TICKRATE_SKIP_FRESH_DEBIAN ${ci:+CI=$ci} ${skip:+TICKRATE_SKIP_FRESH_DEBIAN=$skip} \
		PATH="$tmp/bin:$PATH" STUB_FAILS="$fails" \
		bash "$tree/.ci/run" >"$tmp/out" 2>&1 || status=$?
	expect "$row: the calls" "$(paste -sd ';' "$tmp/calls")" "$calls"
	last=$(tail -n 1 "$tmp/out")
	if [ "$fails" = - ]; then
		expect "$row: the status" "$status" 0
		[[ $last == "ci: passed "* ]] || fail "$row: the last line is '$last', not what passed"
	else
		[ "$status" -ne 0 ] || fail "$row: exited 0"
		[[ $last == "ci: FAILED"* ]] || fail "$row: the last line is '$last', not where it failed"
	fi
	[ "$failures" -eq "$before" ] || cat "$tmp/out" >&2
done <<'EOF'
true||-|@all@
||-|@all@
true|1|-|@all@
|1|-|install-deps check cross;readme-test;cross
true||install-deps check cross fresh|install-deps check cross fresh
true||readme-test|install-deps check cross fresh;readme-test
|1|readme-test|install-deps check cross;readme-test
true||cross|install-deps check cross fresh;readme-test;cross
true||fresh-debian first|install-deps check cross fresh;readme-test;cross;fresh-debian first
true||fresh-debian second|@all@
EOF

verdict "ci-run"
