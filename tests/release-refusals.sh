#!/usr/bin/env bash
# Checks that the release's bookkeeping binds the maintainer alone:
#
#   release-refusals.sh BUILD_DIR GIT
#
# A commit whose newest changelog entry is for another version (a Debian
# revision, say), or whose entry and manual page bear other days,
# configures without developer mode, while dist and configuring in
# developer mode refuse it, saying what disagrees.  And dist refuses a
# tracked file that differs from HEAD, naming it.  The clone is configured
# with the compiler and generator of BUILD_DIR; GIT is the git that
# configure found.
set -euo pipefail

build=$(cd "$1" && pwd)
git=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

version=$(cached CMAKE_PROJECT_VERSION)
head=$("$git" -C "$source_dir" rev-parse --verify HEAD)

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
clone_head "$step" >"$step.log" 2>&1 || {
	cat "$step.log" >&2
	exit 1
}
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

verdict "release-refusals"
