#!/usr/bin/env bash
# converter_configure runs CMake's configure step only when it has not run with the same
# arguments, or when a CMakeLists.txt (or another CMake file) changed since.
set -euo pipefail
repo="$1"
work="$(mktemp -d /tmp/configure-skip.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A project of its own: a CMakeLists.txt and a CMake file it includes, in a sub-folder.
mkdir -p "$work/project/sub"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(skip NONE)\nadd_subdirectory(sub)\n' \
    >"$work/project/CMakeLists.txt"
printf 'include(${CMAKE_CURRENT_SOURCE_DIR}/part.cmake)\n' >"$work/project/sub/CMakeLists.txt"
printf 'set(PART 1)\n' >"$work/project/sub/part.cmake"
cd "$work/project"
# shellcheck disable=SC1091
source "$repo/shell/lib/deps.sh"
# Every configure step is counted.
cmake() { echo configure >>"$work/calls"; command cmake "$@" >/dev/null 2>&1; }
calls() { [ -f "$work/calls" ] && wc -l <"$work/calls" || echo 0; }
# A change after the last configure: the stamp is set back first, so the order of the two
# modification times does not hang on the clock's resolution.
later() {
    touch -d "@$(($(date +%s) - 60))" build/.converter-configured
    touch "$@"
}

unset CI
converter_configure build
[ "$(calls)" = 1 ] || fail "first configure did not run"
converter_configure build
[ "$(calls)" = 1 ] || fail "configure ran again with nothing changed"

later sub/CMakeLists.txt
converter_configure build
[ "$(calls)" = 2 ] || fail "a changed sub-folder CMakeLists.txt did not configure again"
later sub/part.cmake
converter_configure build
[ "$(calls)" = 3 ] || fail "a changed CMake file did not configure again"

# Other arguments (warnings as errors under CI) configure again.
CI=true converter_configure build
[ "$(calls)" = 4 ] || fail "changed arguments did not configure again"
CI=true converter_configure build
[ "$(calls)" = 4 ] || fail "configure ran again under CI with nothing changed"

# A build folder without build files is configured whatever the stamp says.
rm build/build.ninja
CI=true converter_configure build
[ "$(calls)" = 5 ] || fail "missing build files did not configure again"
echo "ok"
