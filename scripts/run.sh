#!/bin/sh
# Installs what is missing, builds, and runs a short self-play against the
# demo engine (started by ./normal.sh). Extra arguments go to the driver,
# after the defaults, so they win: scripts/run.sh -game 1 -move 5
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
# The first build takes a while: say so, and show its progress on a
# terminal. Once built, nothing is said; standard output is the driver's.
progress=
if [ ! -x build/bin/botwire ] || [ ! -x build/bin/demo_engine ]; then
  echo "run.sh: building into build/ for the first time (a minute or so)" >&2
  [ -t 2 ] && progress=1
fi
BUILD_PROGRESS=$progress scripts/build.sh >/dev/null
exec build/bin/botwire -game 2 -move 30 "$@"
