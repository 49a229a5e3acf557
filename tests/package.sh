#!/usr/bin/env bash
# Checks the Debian packages as the archive would take them:
#
#   package.sh BUILD_DIR PROGRAMS
#
# They are built by dpkg-buildpackage -b, without their tests (nocheck,
# since this runs among them), from a copy of the source tree as it is,
# uncommitted changes included, less .git, build/ and the build under test:
# so they do not depend on that build's type, compiler or hardening.
# PROGRAMS is the build's programs.txt: each program is a package of its
# own, with its -dbgsym.  Each has its architecture, Multi-Arch: foreign,
# its Depends (its own
# C library, and for the others the first package, for the page; no other
# C library), its files and their modes, and its stripped program, which
# runs.  The first has the copyright and changelog; the others depend on
# its exact version, so their doc folder is a link to its folder
# (dh_installdocs --link-doc), and their page a link to its page.
# Installed together, no link dangles, and each package's copyright and
# changelog, the others' through the link, are the tree's; the licence in
# debian/copyright is LICENSE's.  What the README says each package needs,
# the names in backquotes of its sentence "`NAME` needs ...", are the
# packages of its Depends.  Then lintian of this machine, with
# lintian_options of tests/lib.sh, fails on any tag that it shows.  It is
# the quick check: tools/fresh-debian lints with each suite's lintian.
set -euo pipefail

[ "$#" -eq 2 ] || {
	echo "usage: package.sh BUILD_DIR PROGRAMS" >&2
	exit 2
}
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

# The C library that a program for each processor needs: libc6 for this
# machine's architecture, libc6-DEBIAN for another's that it runs beside
# it, as Debian names its multilib C libraries (libc6-i386 on amd64).
arch=$(dpkg --print-architecture)
declare -A libc
rows=$(sh "$source_dir/tools/read-processors" name debian)
while IFS=$'\t' read -r processor debian; do
	libc[$processor]=libc6-$debian
	[ "$debian" != "$arch" ] || libc[$processor]=libc6
done <<<"$rows"

programs=() first=
declare -A processor_of
while read -r name processor _; do
	[ -n "${libc[$processor]:-}" ] || {
		echo "package.sh: $name is for $processor, which no row of tools/processors names" >&2
		exit 2
	}
	programs+=("$name")
	processor_of[$name]=$processor
	first=${first:-$name}
done <"$2"

mkdir "$tmp/src" "$tmp/root"
copy_tree "$tmp/src"
debian_build "$tmp/src" nocheck dpkg-buildpackage -b || exit 1

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)

# One package for each program, and its debugging symbols.
want=()
for name in "${programs[@]}"; do
	want+=("${name}_${version}_$arch.deb" "$name-dbgsym_${version}_$arch.deb")
done
expect "packages" "$(cd "$tmp" && find . -maxdepth 1 -name '*.deb' -printf '%P\n' | one_line)" \
	"$(printf '%s\n' "${want[@]}" | one_line)"

page=$first.1.gz
for name in "${programs[@]}"; do
	deb=$tmp/${name}_${version}_$arch.deb
	[ -f "$deb" ] || continue
	expect "$name Architecture" "$(dpkg-deb -f "$deb" Architecture)" "$arch"
	# What a program prints serves a caller of any architecture, so a
	# package of another architecture's may satisfy a dependency on it.
	expect "$name Multi-Arch" "$(dpkg-deb -f "$deb" Multi-Arch)" foreign

	# Its own C library and, for the others, the first package for the
	# page; and no other C library.
	depends=$(dpkg-deb -f "$deb" Depends)
	want_depends="${libc[${processor_of[$name]}]} \\(>= [0-9.]+\\)"
	[ "$name" = "$first" ] || want_depends="$first \\(= $version\\), $want_depends"
	[[ $depends =~ ^$want_depends$ ]] ||
		fail "$name Depends: got '$depends', want '$want_depends'"
	# shellcheck disable=SC2016 # backquotes of Markdown
	said=$(tr -s '\n' ' ' <"$source_dir/README.md" | grep -o "\`$name\` needs [^.]*\." |
		grep -o '`[^`]*`' | tr -d '`' | grep -vx "$name" | one_line)
	expect "README.md: what $name needs, against its Depends" "$said" \
		"$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | one_line)"

	# The modes as the package holds them, before dpkg-deb -x applies any.
	expect "$name modes" "$(dpkg-deb -c "$deb" | awk '
		$1 ~ /^d/ && $1 != "drwxr-xr-x" ||
		$1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { print $1, $6 }')" ""

	root=$tmp/root/$name
	dpkg-deb -x "$deb" "$root"
	files=("./usr/bin/$name" "./usr/share/man/man1/$name.1.gz")
	if [ "$name" = "$first" ]; then
		files+=("./usr/share/doc/$name/changelog.gz" "./usr/share/doc/$name/copyright")
		# dh_compress compresses a document above 4 KiB.
		for doc in README.md PACKAGING.md; do
			installed=$(cd "$root" && find . -path "./usr/share/doc/$name/$doc*")
			files+=("$installed")
			cmp -s <(zcat -f "$root/$installed") "$source_dir/$doc" ||
				fail "$name: ${installed:-no $doc} is not $doc"
		done
		cmp -s <(zcat "$root/usr/share/man/man1/$page") "$source_dir/man/tickrate.1" ||
			fail "$name: $page is not man/tickrate.1"
	else
		expect "$name.1.gz" "$(readlink "$root/usr/share/man/man1/$name.1.gz")" "$page"
		# It depends on the first's own version, so it shares its folder.
		files+=("./usr/share/doc/$name")
	fi
	expect "$name files" "$(cd "$root" && find . ! -type d | one_line)" \
		"$(printf '%s\n' "${files[@]}" | one_line)"

	readelf -S "$root/usr/bin/$name" | grep -q '\.symtab' && fail "$name is not stripped"
	prints_rate "$name" "$root/usr/bin/$name" || true
done

# Installed together, every link finds its file.
mkdir "$tmp/root/all"
for name in "${programs[@]}"; do
	cp -a "$tmp/root/$name/." "$tmp/root/all/"
done
expect "dangling links" "$(cd "$tmp/root/all" && find . -xtype l | one_line)" ""

# Each package's copyright and changelog, the others' through the link that
# is their folder, are the tree's.
for name in "${programs[@]}"; do
	doc=$tmp/root/all/usr/share/doc/$name
	if [ "$name" != "$first" ] && ! [ -L "$doc" ] ||
		[ "$(realpath -e "$doc")" != "$(realpath -e "$tmp/root/all/usr/share/doc/$first")" ]; then
		fail "$name: /usr/share/doc/$name is not a link to $first's folder"
	fi
	cmp -s "$doc/copyright" "$source_dir/debian/copyright" ||
		fail "$name: copyright is not debian/copyright"
	cmp -s <(zcat "$doc/changelog.gz") "$source_dir/debian/changelog" ||
		fail "$name: changelog.gz is not debian/changelog"
done

# The licence that debian/copyright gives is LICENSE's, line for line.
awk 'text && !/^ / { exit }
	text { if ($0 == " .") $0 = ""; else $0 = substr($0, 2); print }
	prev == "" && /^License: Expat$/ { text = 1 }
	{ prev = $0 }' "$source_dir/debian/copyright" |
	cmp -s - <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE") ||
	fail "debian/copyright does not hold the text of LICENSE"

# lintian keeps files of its own in TMPDIR; they go with this check's.
# It complains when run as root; its verdict is the same.
mkdir "$tmp/lintian"
# shellcheck disable=SC2046 # one word an option
if ! TMPDIR=$tmp/lintian lintian $(lintian_options) \
	"$tmp"/*.deb 2> >(grep -v 'root privileges' >&2); then
	fail "lintian"
fi

verdict package
