#!/usr/bin/env bash
# Checks tickrate as `cmake --install` puts it, into staging roots:
#
#   install.sh BUILD_DIR CONFIG PROGRAMS
#
# PROGRAMS is the build's programs.txt, which names the programs.  Each
# install runs under umask 077, so that a mode that follows the umask shows,
# and each runs twice, as it is and with --strip.  The programs run through
# the build's emulator (CMAKE_CROSSCOMPILING_EMULATOR) where it names one;
# where tools/processors says that this machine runs none of a program's
# processor's, and the kernel refuses its exec, it is not run, and once
# the rest has passed, the test says so and exits 77, a skip.
set -euo pipefail

[ "$#" -eq 3 ] || {
	echo "usage: install.sh BUILD_DIR CONFIG PROGRAMS" >&2
	exit 2
}
build=$(cd "$1" && pwd) config=$2
programs=$(cut -d' ' -f1 "$3")
programs_txt=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch
readelf=$(cached CMAKE_READELF)
IFS=';' read -r -a emulator <<<"$(cached CMAKE_CROSSCOMPILING_EMULATOR)"

# exec_refused NAME PATH: whether the kernel refuses the exec of the program
# NAME, installed as PATH, where tools/processors says that this machine
# runs none of its processor's programs; refused then says so.
refused=
exec_refused() {
	local processor runs
	processor=$(awk -v name="$1" '$1 == name { print $2 }' "$programs_txt")
	runs=$(sh "$source_dir/tools/read-processors" --row "$processor" runs)
	[ "$runs" = no ] || return 1
	[[ $("$2" 2>&1 </dev/null) == *"Exec format error"* ]] || return 1
	refused="this machine runs no $processor program, as tools/processors says, and the kernel refused $1's exec"
}

# check_tree HERE PREFIX STRIP: the files that the install, run in the folder
# HERE, put under HERE/PREFIX, and that HERE holds nothing else; with STRIP
# (--strip), the programs have no symbol table.
check_tree() {
	local here=$1 prefix=$2 strip=$3 root=$1/$2
	local program

	# The programs run from where they were put, each with its exact line.
	for program in $programs; do
		exec_refused "$program" "$root/bin/$program" ||
			prints_rate "$program" "${emulator[@]}" "$root/bin/$program" || true
		if [ -n "$strip" ] && "$readelf" -S --wide "$root/bin/$program" | grep -q '\.symtab'; then
			fail "$program was not stripped"
		fi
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
	for file in README.md PACKAGING.md LICENSE; do
		cmp -s "$doc/$file" "$source_dir/$file" || fail "$file is not installed"
	done

	# What the install made is 0755, folders and programs, or 0644, whatever
	# the umask; the folder that it ran in was there before, and stays 0700.
	expect "modes" "$(cd "$here" && find . -mindepth 1 \
		\( -type d ! -perm 0755 \) -o \
		\( -type f -path "./$prefix/bin/*" ! -perm 0755 \) -o \
		\( -type f ! -path "./$prefix/bin/*" ! -perm 0644 \) | one_line)" ""
	expect "the mode of the folder that the install ran in" "$(stat -c %a "$here")" 700

	# Nothing else.
	local want=("./$prefix"/share/doc/tickrate/{README.md,PACKAGING.md,LICENSE})
	for program in $programs; do
		want+=("./$prefix/bin/$program" "./$prefix/share/man/man1/$program.1")
	done
	expect "installed files" "$(cd "$here" && find . ! -type d | one_line)" \
		"$(printf '%s\n' "${want[@]}" | one_line)"
}

umask 077

# Each row installs from a folder of its own, HERE, with a DESTDIR (none
# where it is empty) and a prefix, and says where the files go, from HERE;
# @here@ is HERE's path from /.  CMake takes a relative prefix from HERE
# before it puts DESTDIR in front, and a relative DESTDIR from HERE too.
# Its last field says whose lists, installed.txt and CMake's
# install_manifest.txt, the build folder holds: the last install's, or
# another's, which this user cannot write, as a root install by sudo leaves
# them; this install must still write its own.  A user cannot make a file
# of another's, and CMake's file(WRITE) makes a file of one's own writable
# first, so another's lists are links to a folder that no one but root can
# write into.  Root writes anywhere, so as root that row cannot tell;
# sbuild's build and a user's package build run the tests as a user who is
# not root.
n=0
while IFS='|' read -r destdir prefix where lists; do
	for strip in '' --strip; do
		n=$((n + 1))
		here=$tmp/$n
		mkdir "$here"
		into=${where//@here@/$here}
		echo "DESTDIR='${destdir//@here@/$here}' --prefix '$prefix' $strip, over $lists lists, into $into:"
		if [ "$lists" = "another's" ]; then
			[ -d "$tmp/another" ] || mkdir -m 0555 "$tmp/another"
			for list in installed.txt install_manifest.txt; do
				ln -sf "$tmp/another/$list" "$build/$list"
			done
		fi
		if ! (
			cd "$here"
			if [ -n "$destdir" ]; then export DESTDIR=${destdir//@here@/$here}; else unset DESTDIR; fi
			cmake --install "$build" --config "$config" --prefix "$prefix" ${strip:+"$strip"}
		) >"$here.log" 2>&1; then
			cat "$here.log" >&2
			fail "the install failed"
			# Another's lists, left, would fail the next install.
			[ "$lists" != "another's" ] ||
				rm -f "$build/installed.txt" "$build/install_manifest.txt"
			continue
		fi
		check_tree "$here" "$into" "$strip"
		for list in installed.txt install_manifest.txt; do
			[ ! -L "$build/$list" ] || fail "$list is still another's"
		done

		# Removing what installed.txt lists, as the README says, leaves HERE
		# as it was, empty.
		(cd "$here" && xargs -r -d '\n' rm -d -- <"$build/installed.txt") ||
			fail "removing what installed.txt lists failed"
		expect "left after removing what installed.txt lists" \
			"$(cd "$here" && find . -mindepth 1 | one_line)" ""
	done
done <<'EOF'
@here@/root|/usr|root/usr|the last install's
relative/root|/usr|relative/root/usr|the last install's
@here@/stage|relprefix|stage@here@/relprefix|the last install's
relative/stage|relprefix|relative/stage@here@/relprefix|the last install's
|relprefix|relprefix|the last install's
@here@/stage|/usr|stage/usr|another's
EOF

if [ -n "$refused" ] && [ "$failures" -eq 0 ]; then
	echo "install: the programs were not run: $refused"
	exit 77
fi
verdict install
