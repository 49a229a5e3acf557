#!/bin/sh
# Checks that every script that README.md or HACKING.md names is
# executable as git holds it (mode 100755), so that a reader who runs it as
# a command, `.ci/run` say, can:
#
#   sh tests/executable.sh SOURCE_DIR GIT
#
# A script is a file of git's index whose first two bytes are #!; it is
# named where its path, from the top of the tree, is a word of either
# document, with or without a leading ./.  The verdict is first shown to
# fail on a fixture repository whose README names a script that is not
# executable, beside one that is and a file that is no script.
set -eu

source_dir=$(cd "$1" && pwd)
git=$2
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

# not_executable DIR: the scripts that DIR's README.md and HACKING.md name
# and that DIR's index holds without the executable mode, one a line.
not_executable() {
	"$git" -C "$1" ls-files --stage >"$tmp/index" || return 1
	cat "$1/README.md" "$1/HACKING.md" |
		grep -o '[[:alnum:]._/-]*/[[:alnum:]._/-]*' |
		sed 's|^\./||; s/\.*$//' | LC_ALL=C sort -u >"$tmp/named"
	awk -F '\t' 'NR == FNR { named[$0] = 1; next }
		$2 in named { split($1, field, " ")
			if (field[1] != "100755") print field[2], $2 }' \
		"$tmp/named" "$tmp/index" |
		while read -r blob path; do
			if [ "$("$git" -C "$1" cat-file blob "$blob" | head -c 2)" = '#!' ]; then
				echo "$path"
			fi
		done
}

fixture=$tmp/fixture
"$git" init --quiet "$fixture"
mkdir "$fixture/tools" "$fixture/notes"
printf '#!/bin/sh\n' >"$fixture/tools/run"
chmod 644 "$fixture/tools/run"
printf '#!/bin/sh\n' >"$fixture/tools/ok"
chmod 755 "$fixture/tools/ok"
echo notes >"$fixture/notes/plain.txt"
cat >"$fixture/README.md" <<'EOF'
Run `./tools/ok`, then tools/run.
EOF
cat >"$fixture/HACKING.md" <<'EOF'
See notes/plain.txt, and `tools/run --all`.
EOF
"$git" -C "$fixture" add -A
expect "the fixture's scripts that are not executable" \
	"$(not_executable "$fixture" | one_line)" "tools/run "

unexecutable=$(not_executable "$source_dir")
[ -z "$unexecutable" ] ||
	fail "README.md or HACKING.md names these scripts, which git holds" \
		"without the executable mode (git update-index --chmod=+x PATH):" \
		"$(echo "$unexecutable" | one_line)"

verdict executable
