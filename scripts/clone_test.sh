#!/bin/sh
# Runs scripts/test.sh in a fresh clone of this repository's committed
# state, made in a new temporary directory with nothing beside it: what a
# user who has only the repository gets. Uncommitted changes are not in
# the clone. Arguments go to scripts/test.sh (thread, address).
set -e
cd "$(dirname "$0")/.."
work=$(mktemp -d "${TMPDIR:-/tmp}/botwire-clone-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "clone_test: uncommitted changes are not tested" >&2
fi
git clone -q . "$work/botwire"
"$work/botwire/scripts/test.sh" "$@" </dev/null
