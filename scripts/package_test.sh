#!/bin/sh
# Builds the Debian packages from build/ (cpack -G DEB) into a scratch
# directory and checks them: botwire's Depends names the RE2 and utf8proc
# runtime libraries (dpkg-shlibdeps found them), botwire-dev's names the
# development packages; then both are unpacked into a scratch root, where
# the unpacked driver plays a short game against the unpacked demo engine
# and the consumer of examples/consumer/ builds against the unpacked
# libraries. Installs what is missing and builds build/ first.
#
#   scripts/package_test.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
build=$(cd "$(scripts/build.sh)" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/botwire-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package_test: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/packages") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
runtime=$(ls "$work"/packages/botwire_*.deb)
dev=$(ls "$work"/packages/botwire-dev_*.deb)

depends=$(dpkg-deb -f "$runtime" Depends)
for lib in libre2- libutf8proc; do
  # A runtime library package: the name, then the soname's version.
  echo "$depends" | grep -qE "(^|, )$lib[0-9]+ " ||
    fail "botwire's Depends names no $lib runtime library: \"$depends\""
done
dev_depends=$(dpkg-deb -f "$dev" Depends)
for pkg in libre2-dev libutf8proc-dev pkgconf; do
  echo "$dev_depends" | grep -qE "(^|, )$pkg(\$|[ ,])" ||
    fail "botwire-dev's Depends lacks $pkg: \"$dev_depends\""
done

unpacked="$work/root"
dpkg -x "$runtime" "$unpacked"
dpkg -x "$dev" "$unpacked"
bin="$unpacked/usr/bin"
status=0
"$bin/botwire" -game 1 -move 4 -shell "$bin/botwire-demo-engine --playouts=50 --seed=1" \
  </dev/null >"$work/game.out" 2>"$work/game.err" || status=$?
if [ "$status" -ne 0 ] || [ "$(grep -c '^Move after:' "$work/game.out")" -ne 4 ] ||
   ! grep -q '^After Game End:' "$work/game.out"; then
  cat "$work/game.out" "$work/game.err" >&2
  fail "the unpacked driver's game against the unpacked demo engine failed (status $status)"
fi

{ cmake -S "$root/examples/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$unpacked/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
  cmake --build "$work/consumer"; } >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "the consumer does not build against botwire-dev"; }
"$work/consumer/consumer" "$root/testdata/sgf/0001.sgf" \
  "$bin/botwire-demo-engine --playouts=50 --seed=1" >"$work/consumer.out" ||
  fail "the consumer built against botwire-dev failed"

echo "package_test: ok ($(basename "$runtime"): $depends; $(basename "$dev"))"
