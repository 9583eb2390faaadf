#!/bin/sh
# Installs the Debian packages the build needs, if any is missing.
# Quiet, and quick when everything is there. Pass "clang" to add the
# compiler of the sanitizer builds, "lintian" to add Debian's package
# checker (scripts/package_test.sh uses it when it is there), "chromium" to
# add the browser the report's test opens its page in (CI does; the test
# skips without it).
set -e
pkgs="cmake g++ make pkg-config libre2-dev libutf8proc-dev libgtest-dev libgmock-dev libbenchmark-dev unicode-data nlohmann-json3-dev help2man"
# The regression runner's tests: xmllint checks its JUnit report, GNU Go runs
# a real suite.
pkgs="$pkgs libxml2-utils gnugo"
# The Debian packages (cpack -G DEB): file finds the programs to scan and
# dpkg-shlibdeps (dpkg-dev) their Depends; without them the packages come
# out with no Depends at all.
pkgs="$pkgs file dpkg-dev"
# GNU Go: the board's tests compare it with a real engine's board, and the
# match tests play the demo engine against it.
pkgs="$pkgs gnugo"
for extra in "$@"; do
  case "$extra" in
    clang) pkgs="$pkgs clang-14 libclang-rt-14-dev" ;;
    lintian) pkgs="$pkgs lintian" ;;
    chromium) pkgs="$pkgs chromium" ;;  # the HTML report's browser test; large, so only on request
  esac
done
missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
