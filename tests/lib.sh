# shellcheck shell=dash
# What the tree's scripts share, for those that source it: most of the
# checks' scripts in tests/, two of the autopkgtests, tools/install-deps,
# tools/buildd-tests, and tools/fresh-debian with the steps of its README
# root; each says so where it sources it.  It defines functions only, in the sh that Debian's
# /bin/sh is, so that sh and bash scripts alike can source it.

# scratch: a folder, $tmp, that goes away when the script exits.
scratch() {
	tmp=$(mktemp -d)
	trap 'rm -rf "$tmp"' EXIT
}

failures=0
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

# expect NAME ACTUAL EXPECTED
expect() {
	[ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}

# one_line: the lines of stdin, sorted as bytes, on one line, for a list
# that expect compares.
one_line() {
	LC_ALL=C sort | tr '\n' ' '
}

# verdict WHAT: exit 1 if a check failed, else say that the WHAT checks passed.
verdict() {
	if [ "$failures" -ne 0 ]; then
		echo "$failures check(s) failed" >&2
		exit 1
	fi
	echo "all $1 checks passed"
}

# shell_script FILE: whether FILE is a shell script, by its first line: #!
# and sh or bash, or a shell= directive, as a file that is only sourced has.
shell_script() {
	case $(head -n 1 "$1") in
	'#!'*/sh | '#!'*/bash | '#!'*' sh' | '#!'*' bash' | '# shellcheck shell='*) return 0 ;;
	esac
	return 1
}

# installed PACKAGE: whether dpkg has PACKAGE installed; one whose triggers
# wait to run counts.
installed() {
	case $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) in
	installed | triggers-pending | triggers-awaited) return 0 ;;
	esac
	return 1
}

# without_loader_line: stdin, less each line in which the loader says that
# it left out a library of LD_PRELOAD.  eatmydata and faketime preload a
# 64-bit library into every process, which the loader of a 32-bit program
# cannot load and names on that program's stderr; the program wrote none of
# it.  Any other line stays.
without_loader_line() {
	local status=0
	LC_ALL=C grep -a -v -x "ERROR: ld\.so: object '.*' from LD_PRELOAD cannot be preloaded (.*): ignored\." || status=$?
	# 1 is grep's word for a stdin of the loader's lines alone.
	[ "$status" -le 1 ]
}

# report_line RATE: the line that the programs print for RATE, less its
# newline.
report_line() {
	printf 'ticks: %s' "$1"
}

# prints_rate NAME COMMAND...: COMMAND, which runs the program NAME, writes
# exactly its line (report_line) for the rate that getconf reports, and a
# newline, and nothing on stderr but the loader's line (above), and exits
# 0; it says so, or fails.
prints_rate() {
	local name=$1 line out errors rest aside=
	shift
	line=$(report_line "$(getconf CLK_TCK)")
	errors=$(mktemp)
	# The status on a line of its own shows a missing or extra newline, and
	# the x after the rest of stderr keeps its last newlines.
	out=$("$@" 2>"$errors"; echo "status $?")
	rest=$(without_loader_line <"$errors" && echo x) || rest="(grep failed)x"
	[ ! -s "$errors" ] || aside=", and the loader's line on stderr, set aside"
	rm -f "$errors"
	rest=${rest%x}
	if [ "$out" != "$line
status 0" ] || [ -n "$rest" ]; then
		fail "$name printed '$out' and, on stderr, '$rest'," \
			"not '$line', status 0 and nothing"
		return 1
	fi
	echo "$name: $line$aside"
}

# this_suite: the suite of tools/fresh-debian.d/suites that this machine
# runs, by /etc/os-release.  Debian testing names the release to come,
# which the table calls testing, and has no VERSION_ID.
this_suite() {
	if grep -q '^VERSION_ID=' /etc/os-release; then
		sed -n 's/^VERSION_CODENAME=//p' /etc/os-release
	else
		echo testing
	fi
}

# lintian_options: how lintian lints the packages, in the package check and
# in tools/fresh-debian: it fails on any error, warning, info or pedantic
# tag, and says why.  (--fail-on has no value for classification tags, and
# experimental ones, unconfirmed by design, are not shown.)
lintian_options() {
	echo --pedantic --display-info --fail-on error,warning,info,pedantic
}

# same_packages DIR REFERENCE: DIR holds the packages (.deb) of REFERENCE,
# byte for byte, and no others.  Where two differ, it says which of their
# members do, and diffoscope, where it is installed, says how.
same_packages() {
	local deb ours member status=0
	if [ "$(cd "$1" && ls -- *.deb 2>&1)" != "$(cd "$2" && ls -- *.deb 2>&1)" ]; then
		fail "$1 and $2 hold other packages:" \
			"$(find "$1" "$2" -maxdepth 1 -name '*.deb' | one_line)"
		return 1
	fi
	for deb in "$2"/*.deb; do
		ours=$1/${deb##*/}
		cmp -s "$deb" "$ours" && continue
		fail "two builds made two ${deb##*/}"
		status=1
		for member in $(ar t "$deb"); do
			[ "$(ar p "$deb" "$member" | cksum)" = "$(ar p "$ours" "$member" | cksum)" ] ||
				echo "  $member differs" >&2
		done
		if command -v diffoscope >/dev/null; then
			diffoscope "$deb" "$ours" >&2 || true
		fi
	done
	return "$status"
}

# clone_head DIR: a new repository DIR that holds HEAD of $source_dir,
# fetched with $git, checked out.
clone_head() {
	local head
	head=$("${git:?the git that configure found}" \
		-C "${source_dir:?the source tree}" rev-parse --verify HEAD) || return 1
	"$git" init --quiet "$1" || return 1
	# A shallow checkout can give its commit only with its shallow roots,
	# which git otherwise rejects, exiting 0.
	"$git" -C "$1" fetch --quiet --update-shallow "$source_dir" HEAD || return 1
	[ "$("$git" -C "$1" rev-parse FETCH_HEAD)" = "$head" ] || {
		echo "the fetch gave $("$git" -C "$1" rev-parse FETCH_HEAD), not $head"
		return 1
	}
	"$git" -C "$1" checkout --quiet --detach FETCH_HEAD
}

# clone_tree DIR: a new repository DIR that holds the source tree as it
# stands, so that a check of the release judges the tree that the other
# checks judge: HEAD of $source_dir (clone_head), and, where its tracked
# files differ from HEAD, one commit more, made in DIR, of them as they are.
# Untracked files are left out, as the release leaves them out.  The commit
# bears HEAD's time, so that two clones make the same one.
clone_tree() {
	local changes when status=0
	clone_head "$1" || return 1
	when=$("$git" -C "$1" log -1 --format=%cd --date=raw HEAD) || return 1
	changes=$(mktemp)
	# The patch is git's own, whatever a caller's configuration says of
	# prefixes, colours or external diffs.
	"$git" -C "$source_dir" --no-optional-locks diff --binary --no-color \
		--no-ext-diff --no-textconv --src-prefix=a/ --dst-prefix=b/ HEAD >"$changes" || status=1
	if [ "$status" -eq 0 ] && [ -s "$changes" ]; then
		"$git" -C "$1" apply --index "$changes" &&
			GIT_AUTHOR_DATE=$when GIT_COMMITTER_DATE=$when "$git" -C "$1" -c user.name=check -c user.email=check@localhost \
				-c commit.gpgsign=false commit --quiet --no-verify \
				-m "the tracked files as they stand" || status=1
	fi
	rm -f "$changes"
	return "$status"
}

# copy_tree DIR: the source tree, $source_dir, as it stands (uncommitted
# changes included), copied into the folder DIR, less git's own files and
# the builds: the presets' build/, and $build, the build under test, where
# it lies in the tree.  The copy is owned by whoever runs this.
copy_tree() (
	into=$1
	set -- --exclude=./.git --exclude=./build
	case ${build:-}/ in
	"${source_dir:?the source tree}"/?*) set -- "$@" --exclude="./${build#"$source_dir"/}" ;;
	esac
	tar -C "$source_dir" "$@" -cf - . | tar -C "$into" --no-same-owner -xf -
)

# tag_release DIR VERSION: tag HEAD of the repository DIR, with $git, as
# the release VERSION, the way HACKING.md's "Making a release" does.
tag_release() {
	"${git:?the git that configure found}" -C "$1" -c user.name=check \
		-c user.email=check@localhost -c tag.gpgSign=false \
		-c tag.forceSignAnnotated=false tag -a "v$2" -m "tickrate $2"
}

# cached VARIABLE: its value in the cache of the build under test, whose
# folder the sourcing script sets in build.
cached() {
	sed -n "s/^$1:[A-Z]*=//p" "${build:?the build under test}/CMakeCache.txt"
}

# cmake_as_built -S SOURCE -B BUILD [ARG...]: configure with the generator
# and compiler of $build.
cmake_as_built() {
	cmake -G "$(cached CMAKE_GENERATOR)" \
		-DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" "$@"
}

# debian_build DIR check|nocheck COMMAND...: COMMAND, dpkg-buildpackage
# with its options, behind a launcher such as eatmydata where it has one,
# and --no-sign, in the source tree DIR, as a packager runs it, with or
# without the tests; what it makes lands beside DIR.  What the caller's
# environment says of flags, options and compilers is left out, so that the
# packages are those of Debian's defaults.  Its output goes to DIR.log,
# which is shown when it fails.
debian_build() {
	local dir=$1 tests=$2 variable
	shift 2
	(
		unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS MAKEFLAGS MFLAGS \
			DEB_BUILD_OPTIONS DEB_BUILD_PROFILES DEB_BUILD_MAINT_OPTIONS
		for variable in $(env | sed -n 's/^\(DEB_[A-Za-z0-9_]*FLAGS[A-Za-z0-9_]*\)=.*/\1/p'); do
			unset "$variable"
		done
		if [ "$tests" = nocheck ]; then
			export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
		fi
		cd "$dir" && "$@" --no-sign
	) >"$dir.log" 2>&1 || {
		cat "$dir.log" >&2
		echo "FAIL: dpkg-buildpackage failed in $dir" >&2
		return 1
	}
}
