#!/usr/bin/env bash
# Checks that the release's bookkeeping binds the maintainer alone:
#
#   release-refusals.sh BUILD_DIR GIT
#
# A commit of the source tree as it stands (clone_tree, uncommitted changes
# included) whose newest changelog entry is for another version (a Debian
# revision, say), whose entry and manual page bear other days, or whose
# page's footer or newest NEWS entry names another version, configures without developer mode,
# while dist and configuring in developer mode refuse it, saying what
# disagrees.  And dist refuses a tracked file that differs from HEAD,
# naming it, and any commit but the one that the release's annotated tag
# names: in a tagless clone, a shallow one, under a lightweight tag, or a
# commit after the tag, it makes no tarball, and says why and what to do.
# The clone is configured with the compiler and generator of BUILD_DIR; GIT
# is the git that configure found.
set -euo pipefail

build=$(cd "$1" && pwd)
git=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

version=$(cached CMAKE_PROJECT_VERSION)

# refuses WHAT SAYS COMMAND...: COMMAND fails, and says SAYS, however its
# lines are wrapped.
refuses() {
	local what=$1 says=$2 out
	shift 2
	if out=$("$@" 2>&1); then
		fail "$what went on"
	elif [[ $(echo "$out" | tr -s '[:space:]' ' ') != *"$says"* ]]; then
		fail "$what stopped without saying '$says':"$'\n'"$out"
	fi
}

# A commit whose version, newest changelog entry and page's date disagree
# configures as a packager's build does, and dist and developer mode refuse
# it, saying what disagrees.  Each row is a file, the sed script that puts
# it out of step, and what they say.
step=$tmp/out-of-step
clone_tree "$step" >"$step.log" 2>&1 || {
	cat "$step.log" >&2
	exit 1
}
head=$("$git" -C "$step" rev-parse --verify HEAD)
while IFS='|' read -r file edit says; do
	"$git" -C "$step" checkout --quiet --detach "$head"
	sed -i "$edit" "$step/$file"
	if ! "$git" -C "$step" -c user.name=release.sh -c user.email=release.sh@localhost \
		-c commit.gpgsign=false commit --quiet --no-verify -am "$file out of step" >&2; then
		fail "'$edit' changed nothing in $file"
		continue
	fi
	if ! cmake_as_built -S "$step" -B "$step/plain" -DBUILD_TESTING=OFF >"$step.log" 2>&1; then
		cat "$step.log" >&2
		fail "configure stopped on $file out of step ($edit)"
	fi
	refuses "dist with $file out of step ($edit)" "$says" \
		cmake --build "$step/plain" --target dist
	refuses "developer mode with $file out of step ($edit)" "$says" \
		cmake_as_built -S "$step" -B "$step/dev" -DBUILD_TESTING=OFF -DTICKRATE_DEVELOPER_MODE=ON
done <<EOF
debian/changelog|1s/(\([^)]*\))/(\1-1)/|the newest entry is not for $version: tickrate ($version-1) unstable; urgency=medium
debian/changelog|0,/^ -- /s/>  .*/>  Thu, 01 Jan 1970 00:00:00 +0000/|the date in its .TH line is not 1970-01-01,
man/tickrate.1|s/^\(\.TH [^ ]* [^ ]* \)[^ ]*/\11970-01-01/|the date in its .TH line is not
man/tickrate.1|s/"tickrate [^"]*"/"tickrate 0.9"/|the footer in its .TH line does not name "tickrate $version"
NEWS|0,/^tickrate /s/^tickrate [^,]*,/tickrate 0.9,/|NEWS: the newest entry is not "tickrate $version,
EOF

# A tracked file that differs from HEAD stops dist, which names it, rather
# than make the tarball from HEAD under the working tree's name.
"$git" -C "$step" checkout --quiet --detach "$head"
if cmake_as_built -S "$step" -B "$step/plain" -DBUILD_TESTING=OFF >"$step.log" 2>&1; then
	echo edited >>"$step/README.md"
	refuses "dist with README.md edited" "commit or undo them first: M README.md" \
		cmake --build "$step/plain" --target dist
else
	cat "$step.log" >&2
	fail "configure stopped on the commit"
fi

# dist_refuses WHAT DIR SAYS: dist, configured in DIR/plain, stops, says
# SAYS, and makes no tarball of the release's name.
dist_refuses() {
	refuses "dist $1" "$3" cmake --build "$2/plain" --target dist
	[ ! -e "$2/plain/tickrate-$version.tar.gz" ] ||
		fail "dist $1 made tickrate-$version.tar.gz all the same"
}

# No commit but the tagged one makes the release's tarball.  Each row is
# how the clone's tags are set, and what dist says.  The clone is shallow
# where the source is, and dist says so.
tag=v$version
untagged="this repository has no tag $tag"
[ "$("$git" -C "$step" rev-parse --is-shallow-repository)" = false ] ||
	untagged="this clone is shallow, and has no tag $tag"
while IFS='|' read -r how says; do
	"$git" -C "$step" checkout --quiet --force --detach "$head"
	"$git" -C "$step" tag --list | xargs -r "$git" -C "$step" tag --delete >/dev/null
	case $how in
	none) ;;
	lightweight) "$git" -C "$step" tag "$tag" ;;
	after)
		tag_release "$step" "$version"
		"$git" -C "$step" -c user.name=release.sh -c user.email=release.sh@localhost \
			-c commit.gpgsign=false commit --quiet --allow-empty -m "after the release"
		says=${says/@after@/$("$git" -C "$step" rev-parse HEAD)}
		;;
	esac
	dist_refuses "with the tags '$how'" "$step" "$says"
done <<EOF
none|dist makes tickrate-$version.tar.gz only from the commit that the annotated tag $tag names, and $untagged. Where the release is tagged, fetch the tag (git fetch origin tag $tag); to make the release, tag its commit (git tag -a $tag -m 'tickrate $version')
lightweight|and $tag is a lightweight tag: make it anew, annotated (git tag -a -f $tag -m 'tickrate $version').
after|the annotated tag $tag names, $head, and HEAD is @after@. Check the release out (git checkout $tag)
EOF

# A shallow clone of the commit after the tagged one has no tag to see.
shallow=$tmp/shallow
"$git" init --quiet "$shallow"
"$git" -C "$shallow" fetch --quiet --depth=1 "file://$step" HEAD
"$git" -C "$shallow" checkout --quiet --detach FETCH_HEAD
if cmake_as_built -S "$shallow" -B "$shallow/plain" -DBUILD_TESTING=OFF >"$shallow.log" 2>&1; then
	dist_refuses "in a shallow clone" "$shallow" \
		"names, and this clone is shallow, and has no tag $tag. Where the release is tagged, fetch the tag (git fetch origin tag $tag)"
else
	cat "$shallow.log" >&2
	fail "configure stopped on the shallow clone"
fi

verdict "release-refusals"
