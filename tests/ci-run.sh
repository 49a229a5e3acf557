#!/usr/bin/env bash
# Checks CI's own script, .ci/run, which would otherwise be judged only by
# its passing: each step runs in order, every part of the README's test
# command among them, the first that fails stops it and fails it, a skip
# that tests/skips does not declare fails it, and TICKRATE_SKIP_FRESH_DEBIAN
# leaves the fresh roots out only where CI is unset.
#
#   ci-run.sh SOURCE_DIR
#
# .ci/run runs from a scratch tree that holds it, tools/readme-commands,
# tests/skips.sh, the readers of the suites and the processors with
# tools/processors, and stubs: a README whose test command is three stubs, of
# which the last two leave a ctest record (build/PRESET/Testing/junit.xml)
# each, a table of skips, a table of
# suites, and a tools/install-deps, a tools/cross, a tools/fresh-debian and
# a cmake that record their arguments.  Each stub passes, or fails where the
# row says that its call fails; ci-clang's run skips the test that the
# table of skips declares, and a run that the row names skips another.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

tree=$tmp/tree
mkdir -p "$tree/.ci" "$tree/tools/fresh-debian.d" "$tree/tests" "$tmp/bin"
cp "$source_dir/.ci/run" "$tree/.ci/run"
cp "$source_dir/tools/readme-commands" "$tree/tools/readme-commands"
cp "$source_dir/tests/skips.sh" "$tree/tests/skips.sh"
for reader in tools/fresh-debian.d/read-suites tools/read-processors tools/processors; do
	cp "$source_dir/$reader" "$tree/$reader"
done
printf '%s\n' '# PLACE TEST WHY' 'ci-clang  Stub\.Expected  a reason' >"$tree/tests/skips"
cat >"$tree/README.md" <<'EOF'
# stub

## Build and test

```sh
readme-build
readme-check && readme-ci && readme-ci-clang
```
EOF
cat >"$tree/tools/fresh-debian.d/suites" <<'EOF'
# SUITE  CI  CROSS  LINTIAN-TAGS
first    ci  -      -
by-hand  -   -      -
second   ci  -      -
EOF

# stub PATH: a program that appends its name and arguments to $tmp/calls,
# and fails where that line is $STUB_FAILS.  readme-ci and readme-ci-clang
# leave ctest's record of a run: readme-ci-clang skips Stub.Expected, and
# the one that $STUB_SKIPS names skips Stub.Unexpected too.
stub() {
	cat >"$1" <<EOF
#!/bin/sh
name=\${0##*/}
call="\$name\${*:+ \$*}"
echo "\$call" >>"$tmp/calls"
case \$name in
readme-ci*)
	record=build/\${name#readme-}/Testing/junit.xml
	mkdir -p "\${record%/*}"
	{
		echo '<testsuite name="(empty)"'
		echo '	>'
		echo '	<testcase name="Stub.Run" status="run">'
		echo '	</testcase>'
		for test in Stub.Expected Stub.Unexpected; do
			case \$test:\$name in
			Stub.Expected:readme-ci-clang | "Stub.Unexpected:\${STUB_SKIPS:-}") ;;
			*) continue ;;
			esac
			echo "	<testcase name=\"\$test\" status=\"notrun\">"
			echo '		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>'
			echo '	</testcase>'
		done
		echo '</testsuite>'
	} >"\$record"
	;;
esac
[ "\$call" != "\${STUB_FAILS:-}" ]
EOF
	chmod +x "$1"
}
stub "$tree/tools/install-deps"
stub "$tree/tools/cross"
stub "$tree/tools/fresh-debian"
stub "$tmp/bin/cmake"
for part in check ci ci-clang; do
	stub "$tmp/bin/readme-$part"
done

test='readme-check;readme-ci;readme-ci-clang'
all="install-deps check cross fresh;$test;cross;fresh-debian first;fresh-debian second"
# CI | TICKRATE_SKIP_FRESH_DEBIAN | the call that fails, or - | the run
# that skips what tests/skips does not declare, or - | the calls, in order
n=0
while IFS='|' read -r ci skip fails skips calls; do
	n=$((n + 1))
	calls=${calls//@all@/$all}
	calls=${calls//@test@/$test}
	row="row $n (CI='$ci' TICKRATE_SKIP_FRESH_DEBIAN='$skip', failing: $fails, skipping: $skips)"
	: >"$tmp/calls"
	before=$failures status=0
	env -u CI -u TICKRATE_SKIP_FRESH_DEBIAN ${ci:+CI=$ci} ${skip:+TICKRATE_SKIP_FRESH_DEBIAN=$skip} \
		PATH="$tmp/bin:$PATH" STUB_FAILS="$fails" STUB_SKIPS="$skips" \
		bash "$tree/.ci/run" >"$tmp/out" 2>&1 || status=$?
	expect "$row: the calls" "$(paste -sd ';' "$tmp/calls")" "$calls"
	last=$(tail -n 1 "$tmp/out")
	if [ "$fails" = - ] && [ "$skips" = - ]; then
		expect "$row: the status" "$status" 0
		[[ $last == "ci: passed "* ]] || fail "$row: the last line is '$last', not what passed"
	else
		[ "$status" -ne 0 ] || fail "$row: exited 0"
		[[ $last == "ci: FAILED"* ]] || fail "$row: the last line is '$last', not where it failed"
	fi
	[ "$failures" -eq "$before" ] || cat "$tmp/out" >&2
done <<'EOF'
true||-|-|@all@
||-|-|@all@
true|1|-|-|@all@
|1|-|-|install-deps check cross;@test@;cross
true||install-deps check cross fresh|-|install-deps check cross fresh
true||readme-check|-|install-deps check cross fresh;readme-check
true||readme-ci|-|install-deps check cross fresh;readme-check;readme-ci
|1|readme-ci-clang|-|install-deps check cross;@test@
true||-|readme-ci|install-deps check cross fresh;@test@
true||-|readme-ci-clang|install-deps check cross fresh;@test@
true||cross|-|install-deps check cross fresh;@test@;cross
true||fresh-debian first|-|install-deps check cross fresh;@test@;cross;fresh-debian first
true||fresh-debian second|-|@all@
EOF

verdict "ci-run"
