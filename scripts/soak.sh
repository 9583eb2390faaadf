#!/bin/bash
# Soak run: many short self-play games of the driver against the test
# engine, with the driver's descriptors, threads, child processes and
# resident memory sampled from /proc while it plays.
#
#   scripts/soak.sh [GAMES [MOVES]]        (defaults 10000 and 3)
#
# Every game starts a fresh engine and ends it by closing its pipes, so
# while the driver plays, all it holds is one engine's worth: three pipe
# ends and a wake-up descriptor, three link tasks, one child. The samples
# are grouped by game into (at most) ten windows; each row shows the median
# of the descriptor, thread and task counts of the window (a sample may fall
# in the moment when one engine is going and the next one coming, and see
# more or fewer), the fewest and most children seen (see count_children;
# the fewest are checked) and the highest resident size. The run
# fails (status 1) when the driver does not finish cleanly, or when the last
# window's level is above the first one's by more than a small allowance:
# anything left behind per game would add up to hundreds.
#
# Environment: SOAK_BUILD, the build directory (default build/, built with
# scripts/build.sh when the programs are missing); SOAK_PAUSE, milliseconds
# the engine waits before each answer once its analysis has been read
# (default 10: the analysis must reach the driver before the answer).
set -euo pipefail
cd "$(dirname "$0")/.."

games=${1:-10000}
moves=${2:-3}
pause=${SOAK_PAUSE:-10}
build=${SOAK_BUILD:-build}
case "$games$moves$pause" in
  *[!0-9]*) echo "usage: scripts/soak.sh [GAMES [MOVES]] (non-negative integers)" >&2; exit 2 ;;
esac
if [ "$games" -lt 1 ]; then
  echo "soak: GAMES must be at least 1" >&2
  exit 2
fi

if [ ! -x "$build/bin/botwire" ] || [ ! -x "$build/bin/testengine" ]; then
  if [ -n "${SOAK_BUILD:-}" ]; then
    echo "soak: no bin/botwire and bin/testengine in $build" >&2
    exit 2
  fi
  build=$(scripts/build.sh)
fi
driver=$(cd "$build/bin" && pwd)/botwire
engine=$(cd "$build/bin" && pwd)/testengine

work=$(mktemp -d "${TMPDIR:-/tmp}/botwire-soak-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$driver" -game "$games" -move "$moves" -shell "$engine pause=$pause" \
  </dev/null >"$work/out" 2>"$work/err" &
pid=$!
start=$(date +%s.%N)

windows=$((games < 10 ? games : 10))
# Per window: the samples of each count, blank-separated, and the highest
# resident size.
declare -a n_samples all_fds all_threads all_tasks min_children max_children max_rss
for ((w = 0; w < windows; w++)); do
  n_samples[w]=0
done

median() { # median "N N N ...": the middle one ("-" for none)
  if [ -z "${1// /}" ]; then
    echo -
    return
  fi
  printf '%s\n' $1 | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

# The game being played, and the live-task count the driver printed last
# (empty before its first move line).
progress() {
  local line
  line=$(tail -c 4096 "$work/out" | grep -a -o 'Move before: [0-9]* ，当前开始对局数为： [0-9]*' |
    tail -n 1) || true
  if [ -n "$line" ]; then
    set -- $line
    game=$5
    tasks=$3
  else
    # No move lines (MOVES 0): count the games begun.
    game=$(grep -c '^Before Game Start' "$work/out" || true)
    tasks=
  fi
}

# Sets `children`: the processes, zombies included, whose parent is the
# driver. The scan takes a while, and the current engine may end or the
# next one start meanwhile, so it is not always seen; a child that stays
# (an engine that does not end, a zombie nobody reaps) always is.
count_children() {
  children=$({ cat /proc/[0-9]*/stat 2>/dev/null || true; } |
    awk -v p="$pid" '{ sub(/.*\) /, ""); if ($2 == p) n++ } END { print n + 0 }')
}

while kill -0 "$pid" 2>/dev/null; do
  progress
  fds=$({ ls -U "/proc/$pid/fd" 2>/dev/null || true; } | wc -l)
  read -r threads rss < <(awk '/^Threads:/ { t = $2 } /^VmRSS:/ { r = $2 } END { print t, r }' \
    "/proc/$pid/status" 2>/dev/null) || true
  count_children
  # The driver may have ended while we looked.
  if [ -z "${threads:-}" ] || [ -z "${rss:-}" ] || [ "$game" -lt 1 ] || ! kill -0 "$pid" 2>/dev/null; then
    sleep 0.1
    continue
  fi
  w=$(((game - 1) * windows / games))
  n_samples[w]=$((n_samples[w] + 1))
  all_fds[w]+=" $fds"
  all_threads[w]+=" $threads"
  if [ -z "${min_children[w]:-}" ] || [ "$children" -lt "${min_children[w]}" ]; then
    min_children[w]=$children
  fi
  if [ -z "${max_children[w]:-}" ] || [ "$children" -gt "${max_children[w]}" ]; then
    max_children[w]=$children
  fi
  all_tasks[w]+=" $tasks"
  if [ -z "${max_rss[w]:-}" ] || [ "$rss" -gt "${max_rss[w]}" ]; then max_rss[w]=$rss; fi
  sleep 0.1
done
status=0
wait "$pid" || status=$?
pid=
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')

printf '%-13s %8s %5s %8s %9s %6s %9s\n' games samples fds threads children tasks rss_kB
first= last=
declare -a med_fds med_threads
for ((w = 0; w < windows; w++)); do
  lo=$((w * games / windows + 1))
  hi=$(((w + 1) * games / windows))
  if [ "${n_samples[w]}" -eq 0 ]; then
    printf '%-13s %8s\n' "$lo-$hi" 0
    continue
  fi
  [ -z "$first" ] && first=$w
  last=$w
  med_fds[w]=$(median "${all_fds[w]}")
  med_threads[w]=$(median "${all_threads[w]}")
  printf '%-13s %8d %5d %8d %9s %6s %9d\n' "$lo-$hi" "${n_samples[w]}" "${med_fds[w]}" \
    "${med_threads[w]}" "${min_children[w]}-${max_children[w]}" \
    "$(median "${all_tasks[w]:-}")" "${max_rss[w]}"
done
ended=$(grep -c '^After Game End' "$work/out" || true)
echo "driver: status $status, $ended of $games games in ${elapsed}s"

failed=0
if [ "$status" -ne 0 ] || [ "$ended" -ne "$games" ]; then
  echo "soak: the driver did not finish its games" >&2
  head -c 2000 "$work/err" >&2
  failed=1
fi
if [ -z "$first" ]; then
  echo "soak: no sample taken (run too short to watch)" >&2
  failed=1
elif [ "$last" -ne "$first" ]; then
  # Allowances: one more of each in flight, and allocator growth.
  rss_allowance=$((max_rss[first] / 4 > 2048 ? max_rss[first] / 4 : 2048))
  check() { # check NAME FIRST LAST ALLOWANCE
    if [ "$3" -gt $(($2 + $4)) ]; then
      echo "soak: $1 grew from $2 to $3" >&2
      failed=1
    fi
  }
  check descriptors "${med_fds[first]}" "${med_fds[last]}" 2
  check threads "${med_threads[first]}" "${med_threads[last]}" 1
  check children "${min_children[first]}" "${min_children[last]}" 1
  check "resident kB" "${max_rss[first]}" "${max_rss[last]}" "$rss_allowance"
fi
[ "$failed" -eq 0 ] && echo "soak: no growth"
exit "$failed"
