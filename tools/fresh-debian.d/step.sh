# shellcheck shell=sh disable=SC2154 # work and suite, from tools/fresh-debian
# How tools/fresh-debian runs and reports a step, in its own run and in the
# hooks of the README's root: on fd 3, the step's name, its time since the
# step before and its last line; on failure, on fd 4, its whole output and
# its name.  $work holds the step's log, and the time that the step before
# ended, in mark.

# begin NAME: the step NAME starts; passed or failed ends it.
begin() {
	printf '==> %-46s' "$1" >&3
	echo "$1" >"$work/step.name"
}

# step NAME COMMAND...: run COMMAND, and report it; on failure, stop.
step() {
	begin "$1"
	shift
	"$@" >"$work/step.log" 2>&1 </dev/null || failed "status $?"
	passed "$(tail -n 1 "$work/step.log")"
}

# passed LINE: the step's time, and LINE.
passed() {
	now=$(date +%s)
	printf '%5d s  %s\n' "$((now - $(cat "$work/mark")))" "$1" >&3
	echo "$now" >"$work/mark"
}

# failed WHY: the step failed, for WHY, which ends its log.
failed() {
	echo "$1" >>"$work/step.log"
	passed FAILED
	cat "$work/step.log" >&4
	left=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
	[ "$left" -ge 65536 ] ||
		echo "fresh-debian $suite: no space left: $((left / 1024)) MiB free on the file system of $work" >&4
	echo "fresh-debian $suite: FAILED at step: $(cat "$work/step.name")" >&4
	touch "$work/failed"
	exit 1
}

# in_root ROOT SCRIPT: SCRIPT, run by bash as root in the root ROOT, from
# /root, where the clone is.  It is entered by a plain chroot, as a
# container's default profile runs one: CAP_SYS_ADMIN is dropped from the
# bounding set, and namespaces are refused, by the launcher that
# tools/fresh-debian built from refuse-namespaces.cpp, whose filter needs
# the capability that setpriv then drops.
in_root() {
	"$work/refuse-namespaces" setpriv --bounding-set -sys_admin \
		chroot "$1" /usr/bin/env -i HOME=/root \
		PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
		bash -euo pipefail -c "cd /root && $2"
}
