#!/bin/sh
# Installs what is missing, builds and runs the test suite.
#   scripts/test.sh [thread|address]
set -e
cd "$(dirname "$0")/.."
if [ -n "${1:-}" ]; then scripts/setup.sh clang; else scripts/setup.sh; fi
dir=$(scripts/build.sh "${1:-}")
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
