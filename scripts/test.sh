#!/bin/sh
# Installs what is missing, builds and runs the test suite.
#   scripts/test.sh [thread|address]
set -e
cd "$(dirname "$0")/.."
if [ -n "${1:-}" ]; then scripts/setup.sh clang; else scripts/setup.sh; fi
dir=$(scripts/build.sh "${1:-}")
# The reports' browser tests need Debian's chromium, which is large and so
# not installed by default (.ci/run installs it: scripts/setup.sh chromium).
if ! command -v chromium >/dev/null 2>&1; then
  echo "chromium is not installed: the browser tests of the HTML reports are skipped (scripts/setup.sh chromium installs it)" >&2
fi
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
