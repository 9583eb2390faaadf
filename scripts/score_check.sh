#!/bin/bash
# Checks the match's scores against GNU Go's: plays matches with
# botwire-match, replays every game that ended in two passes into a fresh
# GNU Go (boardsize, komi, fixed_handicap and the record's moves; loadsgf
# would lose the handicap), asks its final_score and compares it with the
# match's result. Prints the agreement per size and handicap and lists
# every game that differs, with the match's reason and detail, GNU Go's
# score and dead stones, and the record. A soak-style check, not part of the
# CTest suite: it takes minutes to hours.
#
#   scripts/score_check.sh [options]
#     -black CMD     Black's engine in odd games (default: GNU Go, --level 1 --seed 0: a new game each time)
#     -white CMD     White's engine in odd games (default: GNU Go, --level 2 --seed 0)
#     -sizes LIST    board sizes, blank-separated (default "9 13")
#     -handicaps L   fixed handicaps to play, 0 for none (default "0 2")
#     -games N       games of each size and handicap (default 20)
#     -threads N     games at once (default 8)
#     -out DIR       where matches, records and replays go (default: a new
#                    directory under $TMPDIR, kept)
#     -komi K        (default 7.5)
#     -judge CMD     the GNU Go that replays and scores each game (default:
#                    GNU Go at its default level, --chinese-rules)
#
# Both engines alternate colours. GNU Go plays with --chinese-rules, the
# match under its default rules (chinese) and scorer. GNU Go plays the same
# game again from the same position, so without a handicap each pair of
# games starts from an opening of its own: two to four stones at random
# points, written for -openings (which the match does not combine with a
# handicap: there, games of engines that always play alike repeat, and the
# count of different games tells how many there were). Status 0 when every
# compared game agrees, 1 when one differs, 2 on a usage error.
#
# Environment: SCORE_BUILD, the build directory (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."

gnugo=${GNUGO:-/usr/games/gnugo}
build=${SCORE_BUILD:-build}
black="$gnugo --mode gtp --chinese-rules --level 1 --seed 0"
white="$gnugo --mode gtp --chinese-rules --level 2 --seed 0"
sizes="9 13"
handicaps="0 2"
games=20
threads=8
komi=7.5
out=""
judge="$gnugo --mode gtp --chinese-rules"
usage() {
  sed -n '/^#   scripts/,/^# Both/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    -black) black=$2 ;;
    -white) white=$2 ;;
    -sizes) sizes=$2 ;;
    -handicaps) handicaps=$2 ;;
    -games) games=$2 ;;
    -threads) threads=$2 ;;
    -out) out=$2 ;;
    -komi) komi=$2 ;;
    -judge) judge=$2 ;;
    *) usage ;;
  esac
  shift 2
done
case "$games$threads" in *[!0-9]*) usage ;; esac
match="$build/bin/botwire-match"
[ -x "$match" ] || { echo "score_check: $match missing; build first" >&2; exit 2; }
[ -x "$gnugo" ] || { echo "score_check: GNU Go not found at $gnugo" >&2; exit 2; }
[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/score-check-XXXXXX")
mkdir -p "$out"

# The GTP commands that replay record $1 into GNU Go and ask its judgement.
replay_commands() {
  awk -v komi="$komi" '
    function vertex(p,   x, y) {
      x = index("abcdefghijklmnopqrstuvwxy", substr(p, 1, 1))
      y = index("abcdefghijklmnopqrstuvwxy", substr(p, 2, 1))
      return substr("ABCDEFGHJKLMNOPQRSTUVWXYZ", x, 1) (size - y + 1)
    }
    NR == 1 {
      match($0, /SZ\[[0-9]+\]/); size = substr($0, RSTART + 3, RLENGTH - 4)
      km = komi
      if (match($0, /KM\[[^]]*\]/)) km = substr($0, RSTART + 3, RLENGTH - 4)
      print "boardsize " size; print "clear_board"; print "komi " km
      if (match($0, /HA\[[0-9]+\]/)) print "fixed_handicap " substr($0, RSTART + 3, RLENGTH - 4)
    }
    match($0, /^;[BW]\[[a-z]*\]/) {
      colour = substr($0, 2, 1); p = substr($0, 4, RLENGTH - 4)
      print "play " colour " " (p == "" ? "pass" : vertex(p))
    }
    END { print "final_score"; print "final_status_list dead"; print "quit" }
  ' "$1"
}

# The value of "KEY":"VALUE" in results line $2.
field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p" <<<"$2"; }

# Writes $2 openings for size $1 into directory $3.
make_openings() {
  local size=$1 count=$2 dir=$3 i
  mkdir -p "$dir"
  for i in $(seq -w 1 "$count"); do
    local moves="" used=" " colour=B n k x y
    n=$((2 + RANDOM % 3))
    for ((k = 0; k < n; )); do
      x=$((1 + RANDOM % size))
      y=$((1 + RANDOM % size))
      case "$used" in *" $x,$y "*) continue ;; esac
      used="$used$x,$y "
      moves="$moves;$colour[$(printf "\\$(printf %o $((96 + x)))\\$(printf %o $((96 + y)))")]"
      colour=$([ $colour = B ] && echo W || echo B)
      k=$((k + 1))
    done
    printf '(;SZ[%s]%s)\n' "$size" "$moves" >"$dir/$i.sgf"
  done
}

differ=0
report="$out/differences.txt"
: >"$report"
for size in $sizes; do
  for ha in $handicaps; do
    dir="$out/${size}x${size}-h$ha"
    mkdir -p "$dir"
    flags=(-size "$size" -komi "$komi" -games "$games" -alternate -threads "$threads"
           -max-moves $((size * size * 3)) -results "$dir/r.jsonl" -sgf-dir "$dir/sgf")
    if [ "$ha" -gt 0 ]; then
      flags+=(-handicap "$ha")
    else
      make_openings "$size" $(((games + 1) / 2)) "$dir/openings"
      flags+=(-openings "$dir/openings")
    fi
    if ! "$match" -black "$black" -white "$white" "${flags[@]}" >"$dir/match.out" 2>"$dir/match.err"; then
      echo "score_check: the match on ${size}x$size (handicap $ha) failed; see $dir/match.err" >&2
      exit 1
    fi
    compared=0 agreed=0 other=0
    while IFS= read -r line; do
      case "$line" in *'"game":'*) ;; *) continue ;; esac
      record=$(field record "$line")
      result=$(field result "$line")
      reason=$(field reason "$line")
      case "$reason" in
        score|"same winner"|"score and area count"|"area count"*|"scores disagree"|\
        "score against area count"|"no score"|"one score agrees with the board") ;;
        *) other=$((other + 1)); continue ;;
      esac
      replay="${record%.sgf}.gtp"
      replay_commands "$record" >"$replay"
      # Answers are separated by blank lines; the last three are
      # final_score's, the dead list's (a line per group) and quit's.
      # shellcheck disable=SC2086  # the judge's command line, split
      answers=$($judge <"$replay" |
        awk 'BEGIN { RS = "" } { a[NR] = $0 } END { print a[NR - 2]; print a[NR - 1] }' |
        tr '\n' ' ')
      gnu_score=$(awk '{ print $2 }' <<<"$answers")
      gnu_dead=$(awk '{ for (i = 4; i <= NF; ++i) printf "%s%s", (i > 4 ? " " : ""), $i }' <<<"$answers")
      compared=$((compared + 1))
      if [ "$result" = "$gnu_score" ]; then
        agreed=$((agreed + 1))
      else
        differ=1
        # The dead stones the match counted, as the record's last comment
        # names them.
        counted=$(tail -1 "$record" | sed -n 's/.*C\[.*dead: \([^]]*\)\].*/\1/p')
        printf '%s: match %s (%s: %s; dead: %s), GNU Go %s (dead: %s)\n' "$record" "$result" \
          "$reason" "$(field detail "$line")" "${counted:-none}" "$gnu_score" "${gnu_dead:-none}" \
          >>"$report"
      fi
    done <"$dir/r.jsonl"
    distinct=$(grep -o '"moves-hash":"[0-9a-f]*"' "$dir/r.jsonl" | sort -u | wc -l)
    printf '%sx%s handicap %s: %d of %d scored games as GNU Go scores them (%d ended otherwise; %d different games)\n' \
      "$size" "$size" "$ha" "$agreed" "$compared" "$other" "$distinct"
  done
done
if [ -s "$report" ]; then
  echo "differences:"
  cat "$report"
fi
echo "everything is in $out"
exit $differ
