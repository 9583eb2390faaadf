#!/bin/sh
# Builds the project in build/ and runs every benchmark program
# (build/bin/*_bench), then prints one table: each figure, its floor
# (measured in the same run), their ratio, the goal and whether it was met.
#
#   bench/run.sh                  full counts (a few minutes)
#   BENCH_SMALL=1 bench/run.sh    small counts, for CI: a few seconds each
#
# Each program's whole output is kept in build/bench-logs/NAME.log. The
# goals are never a pass or a fail (machines are noisy): the command fails
# only when a program cannot be built or does not run to its end.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null

small=""
case "${BENCH_SMALL:-}" in
  "" | 0) ;;
  *) small="--small" ;;
esac

logs=build/bench-logs
mkdir -p "$logs"
rows="$logs/rows.tsv"
: >"$rows"
failed=0
plain=""  # programs that print a summary of their own instead of rows
for bench in build/bin/*_bench; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench" _bench)
  log="$logs/$name.log"
  echo "running $name ..." >&2
  if ! "$bench" $small >"$log" 2>&1; then
    echo "$name failed; its output is in $log" >&2
    failed=1
  fi
  # "@row<TAB>figure<TAB>value<TAB>floor<TAB>ratio<TAB>goal<TAB>met"
  if grep -q '^@row	' "$log"; then
    grep '^@row	' "$log" | sed "s/^@row	/$name	/" >>"$rows"
  else
    printf '%s\t(no table rows; its summary is below)\t\t\t\t\t\n' "$name" >>"$rows"
    plain="$plain $name"
  fi
done

# Columns as wide as their widest cell (every cell is ASCII).
awk -F '\t' '
  BEGIN { split("bench figure value floor ratio goal met", head, " ") }
  { n++; for (i = 1; i <= 7; i++) { cell[n, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
  END {
    for (i = 1; i <= 7; i++) if (length(head[i]) > w[i]) w[i] = length(head[i])
    line = ""
    for (i = 1; i <= 7; i++) line = line sprintf("%-" w[i] "s  ", head[i])
    print line
    for (r = 1; r <= n; r++) {
      line = ""
      for (i = 1; i <= 7; i++) line = line sprintf("%-" w[i] "s  ", cell[r, i])
      print line
    }
  }' "$rows" | sed 's/ *$//'
# A program without rows: its own summary, the lines after the library's
# table (the last line that names a BM_ benchmark) that hold any text,
# without colour codes.
for name in $plain; do
  echo
  echo "$name:"
  awk '{ gsub(/\033\[[0-9;]*m/, ""); line[NR] = $0 } /BM_/ { last = NR }
       END { for (i = last + 1; i <= NR; i++) if (line[i] ~ /[[:alnum:]]/) print line[i] }' \
    "$logs/$name.log"
done
if [ -n "$small" ]; then
  echo "(small counts: the figures only show that the suite runs)"
fi
exit "$failed"
