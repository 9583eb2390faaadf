#!/bin/sh
# Configures (once) and builds the project.
#   scripts/build.sh            -> build/         (GCC, RelWithDebInfo)
#   scripts/build.sh thread     -> build-thread/  (Clang, ThreadSanitizer)
#   scripts/build.sh address    -> build-address/ (Clang, ASan + UBSan)
set -e
cd "$(dirname "$0")/.."
san="${1:-}"
if [ -z "$san" ]; then
  dir=build
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja >/dev/null 2>&1 || cmake -S . -B "$dir" >/dev/null
else
  dir="build-$san"
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++-14 \
    -DBOTWIRE_SANITIZE="$san" -DBOTWIRE_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" >/dev/null
echo "$dir"
