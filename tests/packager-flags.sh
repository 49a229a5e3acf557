#!/usr/bin/env bash
# Checks that a packager's flags, and the compiler's own defaults, decide:
# where either chooses a fortify level or a stack protector, the build adds
# none of its own, so that nothing is "redefined" (an error with every
# warning one) and the program is compiled as they chose.  And that what
# the README promises whatever the flags say holds: flags that turn RELRO,
# immediate binding or position independence off leave every program with
# all three.
#
#   packager-flags.sh BUILD_DIR PROGRAMS COMPILER_ID
#
# For each row, the source is configured afresh with the compiler of
# BUILD_DIR and the build type that a Debian package build gives (None),
# and the first program that PROGRAMS (programs.txt) names is built.  What
# its source was compiled with is what the compiler says of that very
# compile line: the same arguments, with -dM -E, list the macros that it
# defined, _FORTIFY_SOURCE and __SSP_*__ among them.  The program itself
# cannot tell: it has no array for a stack protector to guard.
#
# A compiler that hardens by itself is played by a GCC specs file, as
# Ubuntu's gcc does when it optimises: those rows are for GNU only.
#
# For the rows of LDFLAGS, some with CXXFLAGS, every program is linked, and
# readelf reads its ELF type and PIE flag, its GNU_RELRO segment and its
# BIND_NOW flag.
set -euo pipefail

build=$(cd "$1" && pwd)
programs=$(cut -d' ' -f1 "$2")
program=${programs%%$'\n'*}
compiler_id=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

# The launcher runs each compile as it is, then again with -dM -E, into
# OBJECT.macros, leaving out what -E does not use: clang warns of an unused
# -c, an error here, and the dependency flags would write the compile's own
# dependency file over.
cat >"$tmp/macros" <<'EOF'
#!/usr/bin/env bash
"$@" || exit
args=() object=
while [ "$#" -gt 0 ]; do
	case $1 in
	-o) object=$2; shift 2 ;;
	-MF | -MT | -MQ) shift 2 ;;
	-c | -MD | -MMD | -MP) shift ;;
	*) args+=("$1"); shift ;;
	esac
done
exec "${args[@]}" -dM -E -o "$object.macros"
EOF
chmod +x "$tmp/macros"

printf '%s\n' '*cpp_unique_options:' \
	'+ %{!O0:%{O*:%{!D_FORTIFY_SOURCE=*:%{!U_FORTIFY_SOURCE:-D_FORTIFY_SOURCE=3}}}}' '' \
	>"$tmp/fortify3.specs"
printf '%s\n' '*cpp_unique_options:' \
	'+ %{!fno-stack-protector:%{!fstack-protector*:-fstack-protector-all}}' '' \
	>"$tmp/protect-all.specs"

# macro NAME FILE: the value of the macro NAME in FILE, or - where it is not
# defined.
macro() {
	sed -n "s/^#define $1 \(.*\)/\1/p" "$2" | grep . || echo -
}

# protector FILE: which of the stack protector's macros FILE defines, or -.
protector() {
	grep -o '^#define __SSP[A-Z_]*__' "$1" | cut -d' ' -f2 | grep . || echo -
}

# compilers | CXXFLAGS | _FORTIFY_SOURCE | stack protector
n=0
while IFS='|' read -r compilers flags level protect; do
	n=$((n + 1))
	[ "$compilers" = any ] || [ "$compilers" = "$compiler_id" ] || continue
	flags=${flags//@tmp@/$tmp}
	dir=$tmp/$n
	if ! CXXFLAGS=$flags cmake_as_built -S "$source_dir" -B "$dir" \
		-DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
		-DCMAKE_CXX_COMPILER_LAUNCHER="$tmp/macros" \
		-DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$dir.log" 2>&1 ||
		! cmake --build "$dir" --target "$program" >>"$dir.log" 2>&1; then
		cat "$dir.log" >&2
		fail "CXXFLAGS='$flags': the build failed"
		continue
	fi
	! grep -n 'redefined' "$dir.log" >&2 || fail "CXXFLAGS='$flags': redefined"
	macros=$(find "$dir" -path "*/$program.dir/*" -name 'tickrate.cpp.o.macros')
	if [ -z "$macros" ]; then
		fail "CXXFLAGS='$flags': no macros of $program's compile"
		continue
	fi
	expect "CXXFLAGS='$flags': _FORTIFY_SOURCE" "$(macro _FORTIFY_SOURCE "$macros")" "$level"
	expect "CXXFLAGS='$flags': stack protector" "$(protector "$macros")" "$protect"
done <<'EOF'
any|-O2|2|__SSP_STRONG__
any|-O0|-|__SSP_STRONG__
any|-O2 -D_FORTIFY_SOURCE=3|3|__SSP_STRONG__
any|-O2 -Wp,-D_FORTIFY_SOURCE=3 -fstack-protector-all|3|__SSP_ALL__
any|-O2 -U_FORTIFY_SOURCE -fno-stack-protector|-|-
GNU|-O2 -specs=@tmp@/fortify3.specs|3|__SSP_STRONG__
GNU|-O2 -specs=@tmp@/protect-all.specs|2|__SSP_ALL__
EOF

readelf=$(cached CMAKE_READELF)

# CXXFLAGS | LDFLAGS
n=0
while IFS='|' read -r cxxflags ldflags; do
	n=$((n + 1))
	dir=$tmp/ld$n
	row="CXXFLAGS='$cxxflags' LDFLAGS='$ldflags'"
	if ! CXXFLAGS=$cxxflags LDFLAGS=$ldflags cmake_as_built -S "$source_dir" -B "$dir" \
		-DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
		-DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$dir.log" 2>&1 ||
		! cmake --build "$dir" >>"$dir.log" 2>&1; then
		cat "$dir.log" >&2
		fail "$row: the build failed"
		continue
	fi
	built=$(dirname "$(find "$dir" -name programs.txt)")
	for name in $programs; do
		header=$("$readelf" -W --file-header "$built/$name")
		segments=$("$readelf" -W --segments "$built/$name")
		dynamic=$("$readelf" -W --dynamic "$built/$name")
		grep -q 'Type: *DYN' <<<"$header" ||
			fail "$row: $name is not position-independent (ELF type DYN)"
		grep -q '(FLAGS_1).* PIE' <<<"$dynamic" || fail "$row: $name has no PIE flag"
		grep -q 'GNU_RELRO' <<<"$segments" || fail "$row: $name has no GNU_RELRO segment"
		grep -q 'BIND_NOW' <<<"$dynamic" || fail "$row: $name has no BIND_NOW"
	done
done <<'EOF'
|-Wl,-z,norelro
|-Wl,-z,lazy
-fno-pie|-no-pie
EOF

verdict "packager-flags"
