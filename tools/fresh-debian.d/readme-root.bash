# shellcheck shell=bash
# The steps of the README's root, one function each, which the list of
# the root's steps in tools/fresh-debian names, in order, each run by the
# hook readme-root.  Each runs in a bash of its own, as root in the root,
# from /root, which holds the bare clone and this file, with the suite as
# its argument; its last line is its report.

# The root refuses namespaces, as a container does.
refuses_namespaces() {
	. /etc/os-release
	if unshare --mount --propagation unchanged true; then
		echo "the root let a process make a mount namespace"
		return 1
	fi
	echo "$PRETTY_NAME, which refuses namespaces"
}

# The commit, cloned by the root's own git from the bare clone.
clone() {
	git -c advice.detachedHead=false clone --quiet tickrate.git tickrate
	git -C tickrate log -1 --format="%h %s"
}

# The README's build command; then each program prints the rate, and no
# GoogleTest came with the build.
build() {
	cd tickrate || return
	sh -c "$(sh tools/readme-commands build)"
	# shellcheck source=tests/lib.sh
	. tests/lib.sh
	while read -r name _; do
		prints_rate "$name" "build/default/$name"
	done <build/default/programs.txt
	if installed libgtest-dev; then
		echo "building the programs installed libgtest-dev"
		return 1
	fi
	echo "built and ran both programs, without GoogleTest"
}

# PACKAGING.md's commands, as written, on a root that has only what the
# README's build command installed: in a clone of its own, whose commit is
# tagged as its maintainer tags a release, the source release's, then those
# of a distribution's package, whose first installs what they run; with a
# bug number in the place that they leave for the ITP's.  The package's
# build runs the tests, which skip what tests/skips expects of
# readme-SUITE-quilt, read from the record of ctest's run that debian/rules
# leaves in the build folder, and its programs print the rate.
quilt_package() {
	local version skips deb
	tagged_clone quilt
	{
		sh tools/readme-commands dist
		sh tools/readme-commands quilt | sed 's/#XXXXXX/#1000000/'
	} >../quilt.sh
	DEBFULLNAME="A Packager" DEBEMAIL=packager@example.org sh -eu ../quilt.sh 2>&1 |
		tee ../quilt.log
	skips=$(sh tests/skips.sh "readme-$1-quilt" build/default/tickrate-*/obj-*/Testing/junit.xml)
	# shellcheck source=tests/lib.sh
	. tests/lib.sh
	for deb in build/default/*_"$version"-1_*.deb; do
		case $deb in *-dbgsym_*) continue ;; esac
		dpkg-deb -x "$deb" ../quilt-root
	done
	while read -r name _; do
		prints_rate "$name $version-1" "../quilt-root/usr/bin/$name"
	done </root/tickrate/build/default/programs.txt
	echo "$(grep "tests passed" ../quilt.log); $(skipped "$skips")"
}

# The README's test command, from the top of the tree TREE (by default,
# the clone).  Its runs, one a workflow that it names, skip what
# tests/skips expects of readme-SUITE-WORKFLOW, read from ctest's record of
# each, build/WORKFLOW/Testing/junit.xml.  ctest shows that a case skipped,
# not why: each skip and its reason, from those records, come before the
# verdict.
run_tests() {
	local command status=0 preset places=() skips reasons printed
	cd "${2:-tickrate}" || return
	command=$(sh tools/readme-commands test)
	sh -c "$command" 2>&1 | tee ../test.log || status=$?
	for preset in $(printf '%s\n' "$command" | grep -o -e '--workflow --preset [^ ]*' |
		sed 's/.* //'); do
		places+=("readme-$1-$preset" "build/$preset/Testing/junit.xml")
	done
	# The README's own command for them.
	# shellcheck disable=SC2016 # backquotes of Markdown
	reasons=$(sed -n 's/^`\(sh tests\/skips.sh --reasons [^`]*\)`[.]$/\1/p' README.md)
	[ -n "$reasons" ] || {
		echo "README.md gives no command for the skips' reasons" >&2
		return 1
	}
	printed=$(sh -c "$reasons") || [ "$status" -ne 0 ] || return 1
	[ -z "$printed" ] || printf '%s\n' "$printed"
	[ "$status" -eq 0 ]
	skips=$(sh tests/skips.sh "${places[@]}")
	echo "$(grep "tests passed" ../test.log | paste -sd ";" -); $(skipped "$skips"); the README's command printed $(printf '%s' "$printed" | grep -c .) skips' reasons"
}

# The release tarball, made from a tag by PACKAGING.md's commands of "The
# source release", as HACKING's "Making a release" says, in a clone of its
# own, which they unpack it in.
release_tarball() {
	local version commands
	tagged_clone release
	commands=$(sh tools/readme-commands dist)
	sh -eu -c "$commands"
	[ -d "build/default/tickrate-$version" ] || {
		echo "PACKAGING.md's commands unpacked no build/default/tickrate-$version"
		return 1
	}
	echo "tickrate-$version.tar.gz, made by dist from v$version, unpacked in /root/release/build/default"
}

# The README's test command, from the tree that the release tarball holds.
tarball_tests() {
	run_tests "$1" release/build/default/tickrate-*/
}

# tagged_clone DIR: a clone of the commit in DIR, entered, whose commit has
# the release's tag, vVERSION, as its maintainer makes it, where the clone
# has none; VERSION, set for the caller, is project()'s in CMakeLists.txt,
# the version of a release ("Making a release" in HACKING.md), which dist
# names the tarball by and checks the tag of.
tagged_clone() {
	git clone --quiet tickrate.git "$1"
	cd "$1" || return
	version=$(sed -n 's/^ *VERSION \([^ ]*\)$/\1/p' CMakeLists.txt | head -n 1)
	# shellcheck source=tests/lib.sh
	. tests/lib.sh
	git rev-parse --quiet --verify "refs/tags/v$version" >/dev/null ||
		git=git tag_release . "$version"
}

# skipped LINES: what tests/skips.sh said of each place, on one line.
skipped() {
	printf '%s\n' "$1" | sed 's/^skips: //; s/, as tests\/skips expects$//' | paste -sd ";" -
}

# The README's package command, run by a user who is not root, in a clone
# of their own; its build runs the tests, which skip what tests/skips
# expects of readme-SUITE-package, read from the record of ctest's run that
# debian/rules leaves in the build folder.  The packages go to /root/out,
# to be compared with sbuild's.
build_packages() {
	local command skips
	useradd --create-home newcomer
	git clone --quiet tickrate.git /home/newcomer/tickrate
	chown -R newcomer: /home/newcomer
	command=$(sh tickrate/tools/readme-commands package | sed -n 1p)
	runuser -u newcomer -- env -i HOME=/home/newcomer PATH="$PATH" \
		sh -c "cd ~/tickrate && $command" 2>&1 | tee package.log
	skips=$(sh tickrate/tests/skips.sh "readme-$1-package" /home/newcomer/tickrate/obj-*/Testing/junit.xml)
	mkdir out
	cp /home/newcomer/*.deb out/
	echo "$(grep "tests passed" package.log); $(skipped "$skips")"
}

# The README's two apt install commands, as written, as root from the top
# of the user's clone; then both programs print the rate.
install_packages() {
	# apt answers its own question yes, as the user would.
	echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90fresh-debian
	cd /home/newcomer/tickrate || return
	sh tools/readme-commands package | sed 1d | while read -r command; do
		DEBIAN_FRONTEND=noninteractive sh -c "$command" </dev/null
	done
	# shellcheck source=tests/lib.sh
	. tests/lib.sh
	while read -r name _; do
		prints_rate "$name" "$name"
	done </root/tickrate/build/default/programs.txt
}
