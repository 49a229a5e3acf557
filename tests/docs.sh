#!/usr/bin/env bash
# Checks what the README, PACKAGING.md and the manual page say of the
# output and the build against what the program and the build do, so that
# none keeps an old text or figure:
#
#   docs.sh SOURCE_DIR PROGRAMS FAKE BUILD_DIR
#
# PROGRAMS is the folder of the built programs and their programs.txt, of
# which the first is run; FAKE is its fake sysconf (tests/fake_sysconf.cpp),
# preloaded to give it a rate, or -1, the query's failure; BUILD_DIR is the
# build under test.  Read from the README: the sample (the console block),
# the rows of the table under "## Use" (the text, and the status, for a
# rate and for the failure; the status where the output cannot be written,
# to /dev/full, with a line on standard error) and that section's sh block,
# the script that tells them apart, run with `tickrate` on PATH.  Read from
# both documents: each -DNAME given, which must be a variable of the
# build's cache; from PACKAGING.md, the CMake that a build needs, which is
# that of cmake_minimum_required in CMakeLists.txt.  Read from the manual
# page, as man renders it: the line and the failure text of OUTPUT; the
# statuses of EXIT STATUS, for output written and output that could not
# be; in DIAGNOSTICS, the status and the sample line for a full disk, and
# the statuses that SIGPIPE and SIGXFSZ leave, which a reader gone and a
# file size limit make; and the two examples of EXAMPLES, the sample, and
# the commands that read the rate with sed, run as they stand.  The
# samples' rate is the rate given.  And what
# the documents say of the processors, held to tools/processors wherever
# it stands, README.md or PACKAGING.md: the processors that run under
# emulation, by their Debian names in the table's order, and the start-up
# figure of x86-64's programs, each of their BUDGETs less 1.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
programs=$(cd "$2" && pwd)
fake=$3
build=$(cd "$4" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

program=$(head -n 1 "$programs/programs.txt" | cut -d' ' -f1)
readme=$source_dir/README.md
packaging=$source_dir/PACKAGING.md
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

# Output that cannot be written: to /dev/full, whose every write fails with
# ENOSPC, as a full disk's does.
run "$rate" sh -c 'exec tickrate >/dev/full'
full_status=$(sed -n 's/^status //p' "$tmp/out")
full_error=$(cat "$tmp/err")
[ "$(printf '%s\n' "$full_error" | grep -c .)" -eq 1 ] ||
	fail "tickrate >/dev/full wrote not one line on standard error: '$full_error'"
expect "README.md: the table's row for output that cannot be written: the status" \
	"$(cell 3 3 | tr -d ' ')" "$full_status"

# Each option that the documents give is one that configure knows.
for doc in "$readme" "$packaging"; do
	while read -r option; do
		grep -q "^$option:" "$build/CMakeCache.txt" ||
			fail "${doc##*/}: -D$option is no variable of the build's cache"
	done < <(grep -o -e '-D[A-Z][A-Z0-9_]*=' "$doc" | sort -u | sed 's/^-D//; s/=$//')
done
needs=$(tr -s '\n' ' ' <"$packaging" | grep -o 'CMake [0-9][0-9.]* or later' | head -n 1)
expect "PACKAGING.md: the CMake that a build needs" "$needs" \
	"CMake $(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt") or later"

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
# The statuses as the page words them, its wrapped lines joined.
section() {
	sed -n "/^$1\$/,/^[A-Z]/p" "$tmp/page" | sed '1d; $d' | tr -s ' \n' '  '
}
status_text=$(section 'EXIT STATUS')
expect "man/tickrate.1: EXIT STATUS, for output written" \
	"$(grep -o 'exits [0-9]* when it has written its output' <<<"$status_text")" \
	"exits $(prints "$rate" | sed -n 's/^status //p') when it has written its output"
expect "man/tickrate.1: EXIT STATUS, for output that could not be written" \
	"$(grep -o 'exits [0-9]* when the output could not be written' <<<"$status_text")" \
	"exits $full_status when the output could not be written"
diagnostics=$(section DIAGNOSTICS)
expect "man/tickrate.1: DIAGNOSTICS, the status" \
	"$(grep -o 'the exit status is [0-9]*' <<<"$diagnostics")" "the exit status is $full_status"
expect "man/tickrate.1: DIAGNOSTICS, the sample for a full disk" "$(shown DIAGNOSTICS 1)" "$full_error"

# The statuses that the signals leave, as the shell reports them: SIGPIPE,
# where the reader has gone before the write (the reader closes its end,
# then lets the writer start), and SIGXFSZ, past a file size limit of 0.
mkfifo "$tmp/go"
# shellcheck disable=SC2016 # expanded by bash
pipe_status=$(TICKRATE_FAKE_CLK_TCK=$rate PATH="$tmp/bin:$PATH" bash -c '
	{ read -r _ <"$1"; exec tickrate; } | { exec <&-; echo go >"$1"; }
	echo "${PIPESTATUS[0]}"' - "$tmp/go" 2>"$tmp/err")
# The subshell's own report of the signal goes to the log, not to stderr.
fsize_status=$(
	TICKRATE_FAKE_CLK_TCK=$rate PATH="$tmp/bin:$PATH" bash -c 'ulimit -f 0; exec tickrate' \
		>"$tmp/big" 2>"$tmp/err" || echo $?
) 2>>"$tmp/err"
fsize_status=${fsize_status:-0}
# A signal that this check's caller ignored stays ignored in every process
# that it starts, which the shell cannot undo: its status is then 128 and
# its number, as the shell reports a process that it ended, and it says so.
for signal in PIPE XFSZ; do
	number=$(kill -l "$signal")
	mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)
	if [ -n "$mask" ] && (((0x$mask >> (number - 1)) & 1)); then
		echo "docs.sh: SIG$signal is ignored here, so its status is 128 and its number, not run" >&2
		case $signal in
		PIPE) pipe_status=$((128 + number)) ;;
		XFSZ) fsize_status=$((128 + number)) ;;
		esac
	fi
done
expect "man/tickrate.1: DIAGNOSTICS, the statuses that SIGPIPE and SIGXFSZ leave" \
	"$(grep -o "the status [0-9]* or [0-9]*, 128 and the signal's number" <<<"$diagnostics")" \
	"the status $pipe_status or $fsize_status, 128 and the signal's number"
expect "SIGPIPE and SIGXFSZ, 128 and each one's number" "$pipe_status $fsize_status" \
	"$((128 + $(kill -l PIPE))) $((128 + $(kill -l XFSZ)))"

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

# The documents' paragraphs, each on a line of its own.
docs=$(for doc in "$readme" "$source_dir/PACKAGING.md"; do
	[ ! -f "$doc" ] || awk -v doc="${doc##*/}" '
		NF { text = text (text == "" ? "" : " ") $0; next }
		text != "" { print doc ": " text; text = "" }
		END { if (text != "") print doc ": " text }' "$doc"
done)
# said TEXT EXPRESSION: the first part of the paragraphs that holds TEXT
# that sed's basic EXPRESSION's \1 matches, with the document's name, or
# nothing.
said() {
	printf '%s\n' "$docs" | grep -F -- "$1" | head -n 1 | sed -n "s/^\([A-Za-z.]*\): .*$2.*/\1: \2/p"
}
rows=$(sh "$source_dir/tools/read-processors" name debian runs budget)
emulated=$(printf '%s\n' "$rows" | awk -F '\t' '$3 ~ /^qemu-/ { print $2 }' |
	sed '$!s/$/,/' | paste -sd ' ' - | sed 's/\(.*\), /\1 and /')
# shellcheck disable=SC2016 # backquotes of Markdown
list=$(said 'Under emulation (qemu)' 'Under emulation (qemu), `tickrate` for \([^.]*\), less')
expect "the documents' processors under emulation (tools/processors)" \
	"${list#*: }" "$emulated"
[ -n "$list" ] || fail "neither README.md nor PACKAGING.md says 'Under emulation (qemu), \`tickrate\` for ..., less'"
figure=$(said 'each run within' 'each run within \([0-9]*\)% of the')
for processor in x86_64 i386; do
	budget=$(printf '%s\n' "$rows" | awk -F '\t' -v name="$processor" '$1 == name { print $4 }')
	expect "${figure%%:*}: the start-up figure, by $processor's BUDGET of tools/processors" \
		"${figure#*: }%" "$(awk -v budget="$budget" 'BEGIN { printf "%d%%", (budget - 1) * 100 + 0.5 }')"
done

verdict docs
