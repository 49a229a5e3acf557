#!/usr/bin/env bash
# Checks tickrate as a user gets it, installed or from its Debian package.
#
#   installed.sh install BUILD_DIR CONFIG PROGRAMS   cmake --install into a
#                                                    staging root
#   installed.sh package BUILD_DIR CONFIG PROGRAMS   cpack, then the package's
#                                                    fields, contents and
#                                                    lintian's verdict
#
# PROGRAMS is the build's programs.txt, which names the programs.
set -euo pipefail

usage() {
	echo "usage: installed.sh install|package BUILD_DIR CONFIG PROGRAMS" >&2
	exit 2
}
[ "$#" -eq 4 ] || usage
case $1 in
install | package) ;;
*) usage ;;
esac
mode=$1 build=$2 config=$3
programs=$(cut -d' ' -f1 "$4")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=checks.sh
. "$source_dir/tests/checks.sh"

# The files that both ways of installing put under ROOT/usr.
check_tree() {
	local root=$1/usr
	local hz
	hz=$(getconf CLK_TCK)

	# The programs run from where they were put, each with its exact line.
	local program status
	for program in $programs; do
		status=0
		"$root/bin/$program" >"$tmp/$program.out" || status=$?
		expect "$program status" "$status" 0
		expect "$program output" "$(od -An -c "$tmp/$program.out" | tr -s ' ')" \
			"$(printf 'ticks: %s\n' "$hz" | od -An -c | tr -s ' ')"
	done

	# One manual page, compressed without a name or a time stamp (flags
	# and mtime zero), at the best compression (extra flags 2), and each
	# other program's page a link to it.
	local man1=$root/share/man/man1
	expect "tickrate.1.gz header" "$(od -An -tx1 -N9 "$man1/tickrate.1.gz" | tr -s ' ')" \
		" 1f 8b 08 00 00 00 00 00 02"
	gzip -dc "$man1/tickrate.1.gz" | cmp -s - "$source_dir/man/tickrate.1" ||
		fail "tickrate.1.gz is not man/tickrate.1"
	for program in $programs; do
		[ "$program" = tickrate ] ||
			expect "$program.1.gz" "$(readlink "$man1/$program.1.gz")" tickrate.1.gz
	done

	local doc=$root/share/doc/tickrate
	cmp -s "$doc/README.md" "$source_dir/README.md" || fail "README.md not installed"
	gzip -dc "$doc/changelog.gz" | cmp -s - "$source_dir/packaging/changelog" ||
		fail "changelog.gz is not packaging/changelog"
	# The copyright file, in Debian's machine-readable format, holds the
	# licence's text, indented by a space, with " ." for a blank line.
	expect "copyright format" "$(head -n 1 "$doc/copyright")" \
		"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
	awk 'text { if ($0 == " .") $0 = ""; else if ($0 ~ /^ ./) $0 = substr($0, 2); print }
		/^License: Expat$/ { text = 1 }' \
		"$doc/copyright" | cmp -s - <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE") ||
		fail "copyright does not hold the licence"

	# Directories 0755 and files 0644 or 0755, whatever the umask.
	expect "modes" "$(cd "$1" && find . \( -type d ! -perm 0755 \) -o \
		\( -type f ! -perm 0644 ! -perm 0755 \) | LC_ALL=C sort | tr '\n' ' ')" ""

	# Nothing else.
	local want=(./usr/share/doc/tickrate/{README.md,changelog.gz,copyright})
	for program in $programs; do
		want+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz")
	done
	expect "installed files" "$(cd "$1" && find . ! -type d | LC_ALL=C sort | tr '\n' ' ')" \
		"$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | tr '\n' ' ')"
}

case $mode in
install)
	DESTDIR=$tmp/root cmake --install "$build" --config "$config" --prefix /usr >/dev/null
	check_tree "$tmp/root"
	;;
package)
	cpack --config "$build/CPackConfig.cmake" -C "$config" -B "$tmp" >"$tmp/cpack.log" ||
		{ cat "$tmp/cpack.log" >&2; exit 1; }
	shopt -s nullglob
	debs=("$tmp"/*.deb)
	expect "packages" "${#debs[@]}" 1
	deb=${debs[0]}
	arch=$(dpkg --print-architecture)
	expect "Package" "$(dpkg-deb -f "$deb" Package)" tickrate
	expect "Architecture" "$(dpkg-deb -f "$deb" Architecture)" "$arch"
	depends=$(dpkg-deb -f "$deb" Depends)
	[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\),\ libc6-i386\ \(\>=\ [0-9.]+\)$ ]] ||
		fail "Depends: got '$depends', want libc6 and libc6-i386 with versions"
	expect "package file name" "${deb##*/}" \
		"tickrate_$(dpkg-deb -f "$deb" Version)_$arch.deb"

	# The modes as the package holds them, before dpkg-deb -x applies any.
	expect "package modes" "$(dpkg-deb -c "$deb" | awk '
		$1 ~ /^d/ && $1 != "drwxr-xr-x" ||
		$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { print $1, $6 }')" ""
	dpkg-deb -x "$deb" "$tmp/root"
	check_tree "$tmp/root"
	for program in $programs; do
		readelf -S "$tmp/root/usr/bin/$program" | grep -q '\.symtab' &&
			fail "$program is not stripped"
	done

	# Any tag at all fails, down to the info and pedantic ones, which are
	# shown only when asked for.  lintian complains when run as root; its
	# verdict is the same.
	if ! lintian --fail-on error,warning,info,pedantic --display-info --pedantic \
		"$deb" 2> >(grep -v 'root privileges' >&2); then
		fail "lintian"
	fi
	;;
esac

verdict "$mode"
