#!/bin/sh
# Builds the Debian packages and checks them. The packages come from a
# build of their own, build-deb/, configured for the prefix /usr (so that
# the libraries land in the multiarch directory) without tests or
# benchmarks; cpack -G DEB writes them into a scratch directory. Then:
# botwire's Depends names the RE2 and utf8proc runtime libraries
# (dpkg-shlibdeps found them), botwire-dev's names the development
# packages; the files are where Debian wants them (programs with manual
# pages, libraries in /usr/lib/MULTIARCH, copyright and changelog per
# package); lintian reports no error and no warning (skipped, with a
# message, when lintian is not installed: scripts/setup.sh lintian
# installs it); and both packages are unpacked into a scratch root, where
# the unpacked driver plays a short game against the unpacked demo engine
# and the examples of examples/ build against the unpacked libraries and
# run. Installs what is missing first.
#
#   scripts/package_test.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/botwire-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package_test: $*" >&2
  exit 1
}

build="$root/build-deb"
{ [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DBOTWIRE_TESTS=OFF \
      -DBOTWIRE_BENCH=OFF; } >"$work/build.log" 2>&1 &&
  cmake --build "$build" -j "$(nproc)" >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the package build failed"; }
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
maintainer=$(dpkg-deb -f "$runtime" Maintainer)
cached=$(sed -n 's/^BOTWIRE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$maintainer" = "$cached" ] ||
  fail "Maintainer \"$maintainer\" is not BOTWIRE_MAINTAINER \"$cached\""

# Where the files are.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dpkg-deb -c "$runtime" | awk '{print $6}' | sed 's|^\./||' >"$work/runtime.files"
dpkg-deb -c "$dev" | awk '{print $6}' | sed 's|^\./||' >"$work/dev.files"
for p in botwire botwire-match botwire-regress botwire-demo-engine; do
  for f in usr/bin/$p usr/share/man/man1/$p.1.gz; do
    grep -qx "$f" "$work/runtime.files" || fail "botwire lacks /$f"
  done
done
for lib in botwire botwire-stonerec botwire-textutil; do
  grep -qx "usr/lib/$multiarch/lib$lib.a" "$work/dev.files" ||
    fail "botwire-dev lacks /usr/lib/$multiarch/lib$lib.a"
done
for f in usr/lib/$multiarch/cmake/botwire/botwireConfig.cmake usr/lib/$multiarch/pkgconfig/botwire.pc \
         usr/include/botwire/stonerec/sgfparser.h; do
  grep -qx "$f" "$work/dev.files" || fail "botwire-dev lacks /$f"
done
for pkg in botwire botwire-dev; do
  files="$work/$([ $pkg = botwire ] && echo runtime || echo dev).files"
  for f in copyright changelog.gz; do
    grep -qx "usr/share/doc/$pkg/$f" "$files" || fail "$pkg lacks /usr/share/doc/$pkg/$f"
  done
done

# Debian's own checker.
lintian_note="lintian clean"
if command -v lintian >/dev/null 2>&1; then
  # Exit status 2 is lintian's own failure; 1 says it found errors.
  status=0
  lintian --fail-on error,warning --tag-display-limit 0 "$runtime" "$dev" \
    >"$work/lintian.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log" >&2
    fail "lintian reports errors or warnings (status $status)"
  fi
else
  echo "package_test: lintian is not installed, the packages are not checked with it (scripts/setup.sh lintian)" >&2
  lintian_note="lintian skipped"
fi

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

engine="$bin/botwire-demo-engine --playouts=50 --seed=1"
{ cmake -S "$root/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$unpacked/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
  cmake --build "$work/examples" -j "$(nproc)"; } >"$work/examples.log" 2>&1 ||
  { cat "$work/examples.log" >&2; fail "the examples do not build against botwire-dev"; }
"$work/examples/main_line" "$root/testdata/sgf/0001.sgf" >"$work/main_line.out" ||
  fail "main_line built against botwire-dev failed"
"$work/examples/gtp_session" "$engine" 2 >"$work/gtp_session.out" ||
  fail "gtp_session built against botwire-dev failed: $(cat "$work/gtp_session.out")"
"$work/examples/analysis" "$engine" >"$work/analysis.out" ||
  fail "analysis built against botwire-dev failed"

echo "package_test: ok ($(basename "$runtime"): $depends; $(basename "$dev"); $lintian_note)"
