#!/usr/bin/env bash
# Checks tickrate as `cmake --install` puts it, into a staging root:
#
#   install.sh BUILD_DIR CONFIG PROGRAMS
#
# PROGRAMS is the build's programs.txt, which names the programs.  Each
# install runs under umask 077, so that a mode that follows the umask shows.
set -euo pipefail

[ "$#" -eq 3 ] || {
	echo "usage: install.sh BUILD_DIR CONFIG PROGRAMS" >&2
	exit 2
}
build=$(cd "$1" && pwd) config=$2
programs=$(cut -d' ' -f1 "$3")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=checks.sh
. "$source_dir/tests/checks.sh"

# check_tree ROOT: the files that the install put under ROOT/usr.
check_tree() {
	local root=$1/usr
	local hz program status
	hz=$(getconf CLK_TCK)

	# The programs run from where they were put, each with its exact line.
	for program in $programs; do
		status=0
		"$root/bin/$program" >"$tmp/$program.out" || status=$?
		expect "$program status" "$status" 0
		expect "$program output" "$(od -An -c "$tmp/$program.out" | tr -s ' ')" \
			"$(printf 'ticks: %s\n' "$hz" | od -An -c | tr -s ' ')"
	done

	# One manual page, and each other program's page a link to it.
	local man1=$root/share/man/man1 page
	page=$(head -n 1 <<<"$programs").1
	cmp -s "$man1/$page" "$source_dir/man/tickrate.1" || fail "$page is not man/tickrate.1"
	for program in $programs; do
		[ "$program.1" = "$page" ] ||
			expect "$program.1" "$(readlink "$man1/$program.1")" "$page"
	done

	local doc=$root/share/doc/tickrate file
	for file in README.md LICENSE; do
		cmp -s "$doc/$file" "$source_dir/$file" || fail "$file is not installed"
	done

	# Directories 0755 and files 0644 or 0755, whatever the umask.
	expect "modes" "$(cd "$1" && find . \( -type d ! -perm 0755 \) -o \
		\( -type f ! -perm 0644 ! -perm 0755 \) | one_line)" ""

	# Nothing else.
	local want=(./usr/share/doc/tickrate/{README.md,LICENSE})
	for program in $programs; do
		want+=("./usr/bin/$program" "./usr/share/man/man1/$program.1")
	done
	expect "installed files" "$(cd "$1" && find . ! -type d | one_line)" \
		"$(printf '%s\n' "${want[@]}" | one_line)"
}

umask 077

# DESTDIR as a path from /, and as one from the folder that the install runs
# in, where CMake takes it from.
DESTDIR=$tmp/root cmake --install "$build" --config "$config" --prefix /usr >/dev/null
check_tree "$tmp/root"
mkdir "$tmp/here"
(cd "$tmp/here" && DESTDIR=relative/root cmake --install "$build" --config "$config" --prefix /usr) >/dev/null
check_tree "$tmp/here/relative/root"

verdict install
