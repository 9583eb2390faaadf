#!/bin/sh
# Configures (once) and builds the project; prints the build directory.
#   scripts/build.sh            -> build/          (GCC, RelWithDebInfo)
#   scripts/build.sh thread     -> build-thread/   (Clang, ThreadSanitizer)
#   scripts/build.sh address    -> build-address/  (Clang, ASan + UBSan)
#   scripts/build.sh safety     -> build-safety/   (Clang, -Wthread-safety
#                                                   as errors, benchmarks too)
# Quiet on success (the log is in DIR/build.log), the whole log on failure;
# with BUILD_PROGRESS=1 the build's own progress goes to standard error as
# it happens. Standard output carries the directory alone.
set -e
cd "$(dirname "$0")/.."
san="${1:-}"
if [ -z "$san" ]; then
  dir=build
  set --
elif [ "$san" = safety ]; then
  dir=build-safety
  set -- -DCMAKE_CXX_COMPILER=clang++-14 -DBOTWIRE_THREAD_SAFETY=ON
else
  dir="build-$san"
  set -- -DCMAKE_CXX_COMPILER=clang++-14 -DBOTWIRE_SANITIZE="$san" -DBOTWIRE_BENCH=OFF
fi
mkdir -p "$dir"
log="$dir/build.log"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
if [ "${BUILD_PROGRESS:-}" = 1 ]; then
  cmake --build "$dir" -j "$(nproc)" >&2
else
  cmake --build "$dir" -j "$(nproc)" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
echo "$dir"
