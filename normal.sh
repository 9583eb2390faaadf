#!/bin/sh
# Starts the demo engine that scripts/build.sh builds into build/bin/;
# arguments go to the engine (for example --playouts=1000 or --seed=7).
engine="$(dirname "$0")/build/bin/demo_engine"
if [ ! -x "$engine" ]; then
  echo "normal.sh: no engine at $engine; build it first: scripts/build.sh" >&2
  exit 1
fi
exec "$engine" "$@"
