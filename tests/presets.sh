#!/bin/sh
# Checks that the CI presets do what their names promise, since a build
# with the wrong compiler, or with warnings left as warnings, passes all
# the same: ci-clang compiles with clang, and ci, and so ci-clang, makes
# every warning an error.
#
#   presets.sh SOURCE_DIR
#
# Each preset is configured as it is, into a scratch folder, and what it
# chose is read from there: the compiler that CMake identified, and the
# cache.  Nothing is built.
set -eu

source_dir=$(cd "$1" && pwd)
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$source_dir/tests/lib.sh"
scratch

# configure PRESET: configure PRESET into $tmp/PRESET, and set build to it
# for cached; or say why not, and fail.
configure() {
	build=$tmp/$1
	cmake -S "$source_dir" --preset "$1" -B "$build" >"$build.log" 2>&1 && return
	cat "$build.log" >&2
	fail "cmake --preset $1 failed"
	return 1
}

# compiler_id: the compiler that CMake identified for the build in $build.
compiler_id() {
	sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")$/\1/p' \
		"$build"/CMakeFiles/*/CMakeCXXCompiler.cmake
}

for preset in ci ci-clang; do
	configure "$preset" || continue
	expect "$preset: CMAKE_COMPILE_WARNING_AS_ERROR" "$(cached CMAKE_COMPILE_WARNING_AS_ERROR)" ON
	[ "$preset" = ci-clang ] || continue
	expect "$preset: the compiler" "$(compiler_id)" Clang
done

verdict presets
