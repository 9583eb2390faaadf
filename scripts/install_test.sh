#!/bin/sh
# Installs build/ into a scratch prefix and checks what a user gets there:
# the programs and nothing of the tests; the headers under
# include/botwire/ only, each of which compiles on its own; and the
# consumer program of examples/consumer/, built once through the CMake
# package and once through pkg-config, then run on a record against the
# installed demo engine. Installs what is missing and builds build/ first.
#
#   scripts/install_test.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
build=$(scripts/build.sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/botwire-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# Programs (every installed name starts with "botwire", so that none
# clashes with another program on PATH; the tests' programs stay out) and
# headers.
for p in botwire botwire-match botwire-demo-engine; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
done
for p in $(ls "$prefix/bin"); do
  case "$p" in
    botwire | botwire-*) ;;
    *) fail "bin/$p is installed" ;;
  esac
done
[ "$(ls "$prefix/include")" = botwire ] ||
  fail "include/ holds more than botwire/: $(ls "$prefix/include" | tr '\n' ' ')"
for h in gtpcommand/test_support.h example/run_driver.h; do
  [ ! -e "$prefix/include/botwire/botwire/$h" ] || fail "test-only header installed: $h"
done
if find "$prefix/include" -name '*_reference.h' | grep -q .; then
  fail "test-only header installed: $(find "$prefix/include" -name '*_reference.h')"
fi
(cd "$prefix/include/botwire" && find . -name '*.h' | sed 's|^\./||') >"$work/headers"
[ -s "$work/headers" ] || fail "no header installed"
# One compiler per header, eight at a time.
xargs -P 8 -I{} sh -c 'echo "#include \"{}\"" |
  g++ -std=c++20 -fsyntax-only -Wall -Wextra -I"$1" -x c++ - 2>&1 ||
  echo "install_test: {} does not compile on its own"' sh "$prefix/include/botwire" \
  <"$work/headers" >"$work/headers.log"
if [ -s "$work/headers.log" ]; then
  cat "$work/headers.log" >&2
  fail "installed headers do not compile on their own"
fi

# The consumer, both ways, on a short record of the corpus.
record="$root/testdata/sgf/0001.sgf"
engine="$prefix/bin/botwire-demo-engine --playouts=50 --seed=1"
moves=$(grep -o ';[BW]\[' "$record" | wc -l)
for way in cmake pkg-config; do
  dir="$work/consumer-$way"
  pkg=OFF
  [ "$way" = pkg-config ] && pkg=ON
  { cmake -S "$root/examples/consumer" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCONSUMER_PKG_CONFIG="$pkg" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
    cmake --build "$dir"; } >"$work/consumer-$way.log" 2>&1 ||
    { cat "$work/consumer-$way.log" >&2; fail "the consumer does not build with $way"; }
  "$dir/consumer" "$record" "$engine" >"$dir/out" ||
    fail "the consumer built with $way failed"
  played=$(grep -cE '^[BW] ([A-HJ-Z][0-9]+|pass)$' "$dir/out" || true)
  [ "$played" -eq "$moves" ] || fail "$way consumer printed $played of $moves moves"
  tail -n 1 "$dir/out" | grep -qE '^engine: [BW] ([A-HJ-Z][0-9]+|pass|resign)$' ||
    fail "$way consumer's last line: $(tail -n 1 "$dir/out")"
done
echo "install_test: ok ($(wc -l <"$work/headers") headers, consumer built with cmake and pkg-config, $moves moves replayed)"
