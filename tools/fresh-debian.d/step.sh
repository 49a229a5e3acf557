# shellcheck shell=sh
# How tools/fresh-debian runs and reports a step, in its own run and in the
# README root's hook: on fd 3, the step's name, its time since the step
# before and its last line; on failure, on fd 4, its whole output and its
# name.  $FRESH_WORK holds the step's log, and the time that the step
# before ended, in mark.
: "${FRESH_WORK:?from tools/fresh-debian}" "${FRESH_SUITE:?from tools/fresh-debian}"

# begin NAME: the step NAME starts; passed or failed ends it.
begin() {
	printf '==> %-46s' "$1" >&3
	echo "$1" >"$FRESH_WORK/step.name"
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
	printf '%5d s  %s\n' "$((now - $(cat "$FRESH_WORK/mark")))" "$1" >&3
	echo "$now" >"$FRESH_WORK/mark"
}

# failed WHY: the step failed, for WHY, which ends its log.
failed() {
	echo "$1" >>"$FRESH_WORK/step.log"
	passed FAILED
	cat "$FRESH_WORK/step.log" >&4
	left=$(df -Pk "$FRESH_WORK" | awk 'NR == 2 { print $4 }')
	[ "$left" -ge 65536 ] ||
		echo "fresh-debian $FRESH_SUITE: no space left: $((left / 1024)) MiB free on the file system of $FRESH_WORK" >&4
	echo "fresh-debian $FRESH_SUITE: FAILED at step: $(cat "$FRESH_WORK/step.name")" >&4
	touch "$FRESH_WORK/failed"
	exit 1
}

# in_root ROOT FUNCTION: FUNCTION of readme-root.bash, which the hook
# copied into the root's /root, run by bash as root in the root ROOT, from
# /root, where the clone is, with the suite as its argument.  It is
# entered by a plain chroot, as a container's default profile runs one:
# CAP_SYS_ADMIN is dropped from the bounding set, and namespaces are
# refused, by the launcher that tools/fresh-debian built from
# refuse-namespaces.cpp, whose filter needs the capability that setpriv
# then drops.
in_root() {
	# shellcheck disable=SC2016 # expanded by the root's bash
	"$FRESH_WORK/refuse-namespaces" setpriv --bounding-set -sys_admin \
		chroot "$1" /usr/bin/env -i HOME=/root \
		PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
		bash -euo pipefail -c 'cd /root
. ./readme-root.bash
"$@"' bash "$2" "$FRESH_SUITE"
}
