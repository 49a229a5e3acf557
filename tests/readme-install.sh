#!/usr/bin/env bash
# Checks that the README's install and uninstall commands, run as written
# and in order, leave nothing behind:
#
#   readme-install.sh SOURCE_DIR GIT
#
# It needs no privilege, and puts nothing of the machine at risk: every
# command gets a DESTDIR of the check's own, a scratch folder that plays the
# machine's root, which `cmake --install` puts in front of every path (the
# staged install sets its own).  The commands run in a copy of SOURCE_DIR
# (uncommitted changes included) that is a git repository of its own,
# built as the README's build command builds it; once over an empty
# "machine", once over the folders of this machine's /usr/local with a file
# of another's.  The programs that each install put in place print the
# rate; after each uninstall the machine is as it was, every path with its
# mode; after the staged install's removal, so is the tree, and git status
# --short prints nothing.  Then the README's figures of the install: with a
# file of another's in a folder that the install made, the uninstall says
# "Directory not empty", removes all the rest, and exits with the status
# that the README gives; and its example of a relative DESTDIR and prefix,
# run in a folder that stands for the README's, installs where it says.
set -euo pipefail

[ "$#" -eq 2 ] || {
	echo "usage: readme-install.sh SOURCE_DIR GIT" >&2
	exit 2
}
source_dir=$(cd "$1" && pwd) git=$2
# git works on the copy alone, whatever a caller or a hook exported.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"

scratch
copy=$tmp/tickrate
mkdir "$copy"
copy_tree "$copy"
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
machine=$tmp/machine
run() {
	echo "# $1"
	(cd "$copy" && DESTDIR=$machine sh -c "$1") || fail "'$1' failed"
}

# within DIR: the install wrote nowhere but DIR and under it, as installed.txt
# lists it; where it did, its removal, which could reach the machine's own
# files, is not run.
within() {
	local outside
	outside=$(awk -v dir="$1/" 'index($0 "/", dir) != 1' "$copy/build/default/installed.txt")
	[ -n "$outside" ] || return 0
	fail "the install wrote outside $1: $outside"
	return 1
}

# snapshot DIR: every path under DIR, with its type and mode.
snapshot() {
	find "$1" -printf '%y %m %p\n' | LC_ALL=C sort
}
tree_snapshot() {
	(cd "$copy" && find . \( -path ./.git -o -path ./build \) -prune -o -printf '%y %m %p\n' | LC_ALL=C sort)
}

# Once over an empty machine, whose every folder the install makes; once
# over the folders that this machine's /usr/local has, three levels deep,
# with a file that the install did not write, which must stay.
skeleton=$(cd /usr/local && find . -maxdepth 3 -type d)
tree_before=$(tree_snapshot)
for usr_local in empty machine; do
	echo "With the /usr/local of $usr_local, in $machine:"
	mkdir "$machine"
	if [ "$usr_local" = machine ]; then
		mkdir -p "$machine/usr/local/bin"
		(cd "$machine/usr/local" && printf '%s\n' "$skeleton" | xargs -d '\n' mkdir -p --)
		echo other >"$machine/usr/local/bin/other"
	fi
	machine_before=$(snapshot "$machine")

	run "$(sed -n 1p <<<"$readme")"
	for program in $programs; do
		prints_rate "$program" "$machine/usr/local/bin/$program" || true
	done
	within "$machine" && run "$(sed -n 2p <<<"$readme")"
	expect "the machine after the uninstall" "$(snapshot "$machine")" "$machine_before"

	run "$(sed -n 3p <<<"$readme")"
	for program in $programs; do
		prints_rate "$program" "$copy/stage/usr/bin/$program" || true
	done
	within "$copy/stage" && run "$(sed -n 4p <<<"$readme")"
	expect "the tree after the staged install's removal" "$(tree_snapshot)" "$tree_before"
	expect "git status --short" "$("$git" -C "$copy" status --short)" ""
	expect "the machine after the staged install's removal" "$(snapshot "$machine")" "$machine_before"

	rm -rf "$machine"
done

# The README's words, its lines joined.
words=$(tr -s '\n' ' ' <"$copy/README.md")

# A folder that the install made, which holds a file of another's, stays.
exits=$(grep -o 'the uninstall exits [0-9]*' <<<"$words" | grep -o '[0-9]*$') ||
	fail "README.md says no status of the uninstall ('the uninstall exits N')"
mkdir "$machine"
run "$(sed -n 1p <<<"$readme")" >/dev/null
doc=$machine/usr/local/share/doc/tickrate
echo other >"$doc/other"
status=0
(cd "$copy" && DESTDIR=$machine sh -c "$(sed -n 2p <<<"$readme")") 2>"$tmp/uninstall.err" || status=$?
expect "the uninstall's status, with a file of another's in $doc (README.md: 'the uninstall exits $exits')" \
	"$status" "${exits:-}"
grep -q 'Directory not empty' "$tmp/uninstall.err" ||
	fail "the uninstall did not say 'Directory not empty': $(cat "$tmp/uninstall.err")"
expect "what the uninstall left" "$(cd "$machine" && find . -mindepth 1 | one_line)" \
	"$(printf '%s\n' ./usr ./usr/local ./usr/local/share ./usr/local/share/doc \
		./usr/local/share/doc/tickrate ./usr/local/share/doc/tickrate/other | one_line)"
rm -rf "$machine"

# The example: "run in `HERE`, `COMMAND` installs into `WHERE`".
# shellcheck disable=SC2016 # backquotes of Markdown
example=$(grep -o 'run in `[^`]*`, `[^`]*` installs into `[^`]*`' <<<"$words") ||
	fail "README.md has no example 'run in \`HERE\`, \`COMMAND\` installs into \`WHERE\`'"
if [ -n "$example" ]; then
	IFS='`' read -r _ here _ command _ where _ <<<"$example"
	# The folder that stands for HERE, with the build where the command names it.
	stand=$tmp/run
	mkdir -p "$stand/build"
	stand=$(cd "$stand" && pwd -P)
	ln -s "$copy/build/default" "$stand/build/default"
	into=${where//"$here"/"$stand"}
	echo "# $command, in $stand for $here, into $into"
	(cd "$stand" && sh -c "$command") >"$tmp/example.log" 2>&1 || {
		cat "$tmp/example.log" >&2
		fail "'$command' failed"
	}
	for program in $programs; do
		prints_rate "$program, in README.md's $where" "$into/bin/$program" || true
	done
	(cd "$stand" && xargs -r -d '\n' rm -d -- <"$copy/build/default/installed.txt") ||
		fail "removing the example's install failed"
fi

verdict readme-install
