#!/usr/bin/env bash
# The readme-install check, which HACKING.md describes: the README's install
# and uninstall commands, run as written and in order, leave nothing behind.
#
#   unshare --mount bash tests/readme-install.sh SOURCE_DIR GIT
#
# (as root; as anyone else, unshare --user --map-root-user --mount).
# It runs them as root, the README's way, over a /usr/local of its own, a
# tmpfs that only this mount namespace sees, and in a copy of SOURCE_DIR
# (uncommitted changes included) that is a git repository of its own.  The
# rest of /usr is read-only here, so that a command that goes wrong, as
# root on the machine, fails rather than removes what dpkg installed.
set -euo pipefail

[ "$#" -eq 2 ] || {
	echo "usage: unshare [--user --map-root-user] --mount bash tests/readme-install.sh SOURCE_DIR GIT" >&2
	exit 2
}
source_dir=$(cd "$1" && pwd) git=$2
# git works on the copy alone, whatever a caller or a hook exported.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"

# Over the machine's own /usr/local, the commands would install for real:
# they run only as root of a mount namespace that pid 1 does not share, as
# unshare makes it (its mounts private).
if [ "$(id -u)" -ne 0 ] ||
	[ "$(readlink /proc/self/ns/mnt)" = "$(readlink /proc/1/ns/mnt 2>/dev/null)" ]; then
	echo "readme-install.sh: run it under unshare, as the usage says" >&2
	exit 2
fi

mount --bind /usr /usr
mount -o remount,bind,ro /usr

scratch
copy=$tmp/tickrate
mkdir "$copy"
tar -C "$source_dir" --exclude=./.git --exclude=./build -cf - . | tar -C "$copy" --no-same-owner -xf -
"$git" -C "$copy" init -q
"$git" -C "$copy" add -A
"$git" -C "$copy" -c user.name=check -c user.email=check@localhost commit -q -m tree

# The build that the install commands name, as the README's build command
# makes it.
(cd "$copy" && cmake --preset default && cmake --build --preset default) >"$tmp/build.log" 2>&1 || {
	cat "$tmp/build.log" >&2
	echo "FAIL: the build in the copy failed" >&2
	exit 1
}
programs=$(cut -d' ' -f1 "$copy/build/default/programs.txt")

# The commands, in the README's order: install, uninstall, stage, unstage.
readme=$(sh "$copy/tools/readme-commands" install "$copy/README.md")
run() {
	echo "# $1"
	(cd "$copy" && env -u DESTDIR sh -c "$1") || fail "'$1' failed"
}

# snapshot DIR: every path under DIR, with its type and mode.
snapshot() {
	find "$1" -printf '%y %m %p\n' | LC_ALL=C sort
}
tree_snapshot() {
	(cd "$copy" && find . \( -path ./.git -o -path ./build \) -prune -o -printf '%y %m %p\n' | LC_ALL=C sort)
}

# Once over an empty /usr/local, whose every folder the install makes; once
# over the folders that this machine's /usr/local has, with a file that the
# install did not write, which must stay.
skeleton=$(cd /usr/local && find . -maxdepth 3 -type d)
tree_before=$(tree_snapshot)
for usr_local in empty machine; do
	echo "With the /usr/local of $usr_local:"
	mount -t tmpfs -o mode=0755 tickrate-readme-install /usr/local
	if [ "$usr_local" = machine ]; then
		(cd /usr/local && printf '%s\n' "$skeleton" | xargs -d '\n' mkdir -p --)
		mkdir -p /usr/local/bin
		echo other >/usr/local/bin/other
	fi
	local_before=$(snapshot /usr/local)

	run "$(sed -n 1p <<<"$readme")"
	for program in $programs; do
		prints_rate "$program" "/usr/local/bin/$program" || true
	done
	run "$(sed -n 2p <<<"$readme")"
	expect "/usr/local after the uninstall" "$(snapshot /usr/local)" "$local_before"

	run "$(sed -n 3p <<<"$readme")"
	for program in $programs; do
		prints_rate "$program" "$copy/stage/usr/bin/$program" || true
	done
	run "$(sed -n 4p <<<"$readme")"
	expect "the tree after the staged install's removal" "$(tree_snapshot)" "$tree_before"
	expect "git status --short" "$("$git" -C "$copy" status --short)" ""

	umount /usr/local
done

verdict readme-install
