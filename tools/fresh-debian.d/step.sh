# shellcheck shell=sh
# How tools/fresh-debian runs and reports a step, in its own run and in the
# README root's hook, readme-root: on stdout, the step's name, its time
# since the step before and its last line; on failure, on stderr, its
# whole output and its name.  $FRESH_WORK holds the step's log; the caller
# sets mark, the time that the step before ended, in seconds since the
# epoch, which passed moves on.
: "${FRESH_WORK:?from tools/fresh-debian}" "${FRESH_SUITE:?from tools/fresh-debian}"

# begin NAME: the step NAME starts; passed or failed ends it.
begin() {
	step_name=$1
	printf '==> %-46s' "$1"
}

# step NAME COMMAND...: run COMMAND, and report it; on failure, stop.
step() {
	begin "$1"
	shift
	"$@" >"$FRESH_WORK/step.log" 2>&1 </dev/null || failed "status $?"
	passed "$(tail -n 1 "$FRESH_WORK/step.log")"
}

# passed LINE: the step's time, and LINE.
passed() {
	now=$(date +%s)
	printf '%5d s  %s\n' "$((now - mark))" "$1"
	mark=$now
}

# failed WHY: the step failed, for WHY, which ends its log.
failed() {
	echo "$1" >>"$FRESH_WORK/step.log"
	passed FAILED
	cat "$FRESH_WORK/step.log" >&2
	left=$(df -Pk "$FRESH_WORK" | awk 'NR == 2 { print $4 }')
	[ "$left" -ge 65536 ] ||
		echo "fresh-debian $FRESH_SUITE: no space left: $((left / 1024)) MiB free on the file system of $FRESH_WORK" >&2
	echo "fresh-debian $FRESH_SUITE: FAILED at step: $step_name" >&2
	exit 1
}

# reports_apart: the lines of the reports above, from a stream that mixes
# them with others (mmdebstrap's stderr, which holds its hooks' stdout),
# to stdout, and the rest to stderr, each as it comes.  It runs in a
# process of its own, which no signal ends before the stream does: the
# stream's writer may still be cleaning up, and saying so.
reports_apart() {
	trap '' INT TERM
	while IFS= read -r line || [ -n "$line" ]; do
		case $line in
		'==> '*) printf '%s\n' "$line" ;;
		*) printf '%s\n' "$line" >&2 ;;
		esac
	done
}
