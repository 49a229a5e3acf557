#!/usr/bin/env bash
# Checks what the README and the manual page say of the output against what
# the program prints, so that neither keeps an old text:
#
#   docs.sh SOURCE_DIR PROGRAMS FAKE
#
# PROGRAMS is the folder of the built programs and their programs.txt, of
# which the first is run; FAKE is its fake sysconf (tests/fake_sysconf.cpp),
# preloaded to give it a rate, or -1, the query's failure.  Read from the
# README: the sample (the console block), the first two rows of the table
# under "## Use" (the text, and the status, for a rate and for the failure)
# and that section's sh block, the script that tells them apart, run with
# `tickrate` on PATH.  Read from the manual page, as man renders it: the
# line and the failure text of OUTPUT, and the two examples of EXAMPLES, the
# sample, and the commands that read the rate with sed, run as they stand.
# The samples' rate is the rate given.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
programs=$(cd "$2" && pwd)
fake=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

program=$(head -n 1 "$programs/programs.txt" | cut -d' ' -f1)
readme=$source_dir/README.md
page=$source_dir/man/tickrate.1

# `tickrate` on PATH: the built program, with the fake sysconf.  A path may
# hold a space, so each is quoted for the shell, and the fake is named by
# its folder and its name, since the loader splits LD_PRELOAD at spaces.
mkdir "$tmp/bin"
printf '#!/bin/sh\nLD_LIBRARY_PATH=%q LD_PRELOAD=%q exec %q "$@"\n' \
	"$(dirname "$fake")" "$(basename "$fake")" "$programs/$program" >"$tmp/bin/tickrate"
chmod +x "$tmp/bin/tickrate"

# run RATE COMMAND...: COMMAND, with tickrate giving RATE; its stdout, then
# a line "status N", into $tmp/out, and its stderr into $tmp/err.
run() {
	local status=0
	TICKRATE_FAKE_CLK_TCK=$1 PATH="$tmp/bin:$PATH" "${@:2}" >"$tmp/out" 2>"$tmp/err" || status=$?
	echo "status $status" >>"$tmp/out"
}
# prints RATE: what tickrate prints for RATE, with its status line.
prints() {
	run "$1" tickrate
	cat "$tmp/out"
}
# block FILE START: the lines of FILE after the first that is START, up to
# the next line that begins with ```.
block() {
	awk -v start="$2" 'found && /^```/ { exit } found { print } $0 == start { found = 1 }' "$1"
}

# The README's sample: `$ tickrate`, then what it prints.
sample=$(block "$readme" '```console' | sed -n '/^\$ tickrate$/,$p' | sed 1d)
rate=$(printf '%s\n' "$sample" | tr -cd '0-9')
[ -n "$rate" ] || fail "README.md: the sample shows no rate: '$sample'"
rate=${rate:-100}
expect "README.md: the sample" "$sample
status 0" "$(prints "$rate")"

# The README's table: the text of each row, in backquotes, and its status.
rows=$(sed -n '/^## Use$/,/^## /p' "$readme" | grep '^|' | sed '1,2d')
cell() {
	printf '%s\n' "$rows" | sed -n "$1p" | awk -F '|' -v n="$2" '{ print $(n + 1) }'
}
quoted() {
	# shellcheck disable=SC2016 # backquotes of Markdown
	sed -n 's/^[^`]*`\([^`]*\)`.*/\1/p'
}
line=$(cell 1 2 | quoted)
expect "README.md: the table's row for a rate: '$line', the rate in decimal, a newline" \
	"$line$rate
status$(cell 1 3 | tr -d ' ' | sed 's/^/ /')" "$(prints "$rate")"
failure=$(cell 2 2 | quoted)
expect "README.md: the table's row for the failure: '$failure', with no newline" \
	"${failure}status$(cell 2 3 | tr -d ' ' | sed 's/^/ /')" "$(prints -1)"

# The README's script that tells the two apart, with a line that shows
# what it found.
script=$(sed -n '/^## Use$/,/^## /p' "$readme" | block /dev/stdin '```sh')
run "$rate" sh -c "$script"$'\necho "rate $hz"'
expect "README.md: its script, for a rate" "$(cat "$tmp/out")" "rate $rate
status 0"
run -1 sh -c "$script"$'\necho "rate $hz"'
expect "README.md: its script, for the failure" "$(cat "$tmp/out" "$tmp/err")" "status 1
no tick rate: $(printf '%s' "$failure")"

# The manual page, as man shows it.
MAN_DISABLE_SECCOMP=1 LC_ALL=C MANWIDTH=200 man -E ascii -P cat -l "$page" >"$tmp/page"
# shown SECTION N: the Nth block of the rendered SECTION that stands apart,
# indented beyond its text, as .RS and .EX show it, less that indent.
shown() {
	sed -n "/^$1\$/,/^[A-Z]/p" "$tmp/page" | awk -v n="$2" '
		/^        / {
			if (!indent) { match($0, /^ */); indent = RLENGTH }
			if (!inside) { inside = 1; blocks++ }
			if (blocks == n) print substr($0, indent + 1)
			next
		}
		{ inside = 0 }'
}
line=$(shown OUTPUT 1)
expect "man/tickrate.1: OUTPUT's line, '$line', with the rate for rate" \
	"${line%rate}$rate
status 0" "$(prints "$rate")"
expect "man/tickrate.1: OUTPUT's failure text" "$(shown OUTPUT 2)status 0" "$(prints -1)"
man_sample=$(shown EXAMPLES 1 | sed -n '/^\$ tickrate$/,$p' | sed 1d)
expect "man/tickrate.1: the sample" "$man_sample
status 0" "$(prints "$rate")"
commands=$(shown EXAMPLES 2)
[[ $commands == *sed* ]] || fail "man/tickrate.1: the second example reads no rate with sed: '$commands'"
run "$rate" sh -c "$commands"$'\necho "rate $hz"'
[[ $(cat "$tmp/out") =~ ^[0-9]+\.[0-9][0-9]$'\n'"rate $rate"$'\n'"status 0"$ ]] ||
	fail "man/tickrate.1: the example that reads the rate printed '$(cat "$tmp/out" "$tmp/err")'"
run -1 sh -c "${commands%%$'\n'*}"$'\necho "rate $hz"'
expect "man/tickrate.1: the example's sed, for the failure" "$(cat "$tmp/out")" "rate 
status 0"

verdict docs
