#!/bin/sh
# Configures (once) and builds the project; prints the build directory.
#   scripts/build.sh            -> build/          (GCC, RelWithDebInfo)
#   scripts/build.sh thread     -> build-thread/   (Clang, ThreadSanitizer)
#   scripts/build.sh address    -> build-address/  (Clang, ASan + UBSan)
set -e
cd "$(dirname "$0")/.."
san="${1:-}"
if [ -z "$san" ]; then
  dir=build
  set --
else
  dir="build-$san"
  set -- -DCMAKE_CXX_COMPILER=clang++-14 -DBOTWIRE_SANITIZE="$san" -DBOTWIRE_BENCH=OFF
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "$@" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" -- --no-print-directory >/dev/null
echo "$dir"
