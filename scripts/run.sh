#!/bin/sh
# Installs what is missing, builds, and runs a short self-play against the
# demo engine (started by ./normal.sh). Extra arguments go to the driver,
# after the defaults, so they win: scripts/run.sh -game 1 -move 5
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
exec build/bin/botwire -game 2 -move 30 "$@"
