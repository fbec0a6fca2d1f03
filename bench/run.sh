#!/usr/bin/env bash
# Zandrel benchmark: builds the release binary, generates (or reuses) a large
# board and times the whole program against what the machine can do on the
# same files. See bench/README.md.
set -euo pipefail
export LC_ALL=C

usage() {
  cat <<'EOF'
usage: bench/run.sh [--size small|default|N] [--areas N] [--runs N] [--seed S]
                    [--baseline PATH] [--only hot] [--hot-sends N,N,...]
                    [--hot-baseline-most N] [--dir DIR] [--no-build] [--check]

  --size     log lines: small = 250000 (about 10 MB, counting slice of 300
             sent-file lines; done in under a minute),
             default = 5000000 (about 190 MB), or a number
  --areas    file areas on the board, 1 to 2000 (default 50); each list
             has about 500 lines whatever their number
  --runs     runs of each scenario and floor; medians are reported (default 5)
  --seed     board seed (default 1); the same seed, size and areas give the
             same board
  --baseline another build of the program, timed in every scenario of every
             round beside this one, on the same set-up; reported with the
             ratio of this build to it
  --only hot only the hot-file scenario (5): no large board is made
  --hot-sends the sends of the hot-file runs, one fresh board each
             (default 1000,4000,16000,64000; 1000,4000 with --size small)
  --hot-baseline-most  the baseline's hot-file runs stop at this many sends
             (default 4000, 1000 with --size small: an old build that
             rewrites a list per batch takes minutes past that); 0 leaves
             out all but the one-send run
  --dir      scratch directory for boards (default: build-bench/ in the repo)
  --no-build use build-release/ as it is
  --check    only check the board generator (determinism and format)
EOF
}

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$REPO/build-release
SIZE=default
RUNS=5
SEED=1
AREAS=50
BASELINE=
SCRATCH=$REPO/build-bench
DO_BUILD=1
CHECK_ONLY=0
ONLY=
HOT_SENDS=
HOT_BASELINE_MOST=
TMUX_SOCKET=zandrel-bench-$$

while [ $# -gt 0 ]; do
  case $1 in
    --size) SIZE=${2:?}; shift 2 ;;
    --runs) RUNS=${2:?}; shift 2 ;;
    --seed) SEED=${2:?}; shift 2 ;;
    --areas) AREAS=${2:?}; shift 2 ;;
    --baseline) BASELINE=${2:?}; shift 2 ;;
    --only) ONLY=${2:?}; shift 2 ;;
    --hot-sends) HOT_SENDS=${2:?}; shift 2 ;;
    --hot-baseline-most) HOT_BASELINE_MOST=${2:?}; shift 2 ;;
    --dir) SCRATCH=${2:?}; shift 2 ;;
    --no-build) DO_BUILD=0; shift ;;
    --check) CHECK_ONLY=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
case $SIZE in
  small) LINES=250000 ;;
  default) LINES=5000000 ;;
  *[!0-9]* | '') echo "run.sh: --size takes small, default or a number of lines" >&2; exit 2 ;;
  *) LINES=$SIZE ;;
esac
# The counting run's slice: 20,000 sent-file lines per 5 million lines of log,
# as the issue sets it for the default size; fewer for the small size, where
# the fsync of each rewrite would otherwise take most of the minute.
if [ "$SIZE" = small ]; then
  SLICE_SENT=300
else
  SLICE_SENT=$(((LINES * 20000 + 2500000) / 5000000))
  [ "$SLICE_SENT" -gt 0 ] || SLICE_SENT=1
fi
case $RUNS in *[!0-9]* | '' | 0) echo "run.sh: --runs takes a positive number" >&2; exit 2 ;; esac
case $ONLY in '' | hot) ;; *) echo "run.sh: --only takes hot" >&2; exit 2 ;; esac
# The hot-file runs: the issue's 1,000 to 64,000 sends in one run, each on a
# fresh board; the small size keeps to the two smallest, within its minute.
if [ -z "$HOT_SENDS" ]; then
  if [ "$SIZE" = small ]; then HOT_SENDS=1000,4000; else HOT_SENDS=1000,4000,16000,64000; fi
fi
# At least two sends each: the one-send run, the fixed cost, is made anyway.
hot_list=
for sends in $(tr , ' ' <<<"$HOT_SENDS"); do
  case $sends in
    *[!0-9]* | '') sends=x ;;
    *) [ "${#sends}" -le 9 ] && [ $((10#$sends)) -ge 2 ] || sends=x ;;
  esac
  [ "$sends" != x ] || { echo "run.sh: --hot-sends takes numbers from 2 to 999999999, as 1000,4000" >&2; exit 2; }
  hot_list="$hot_list $((10#$sends))"
done
[ -n "$hot_list" ] || { echo "run.sh: --hot-sends takes numbers from 2 to 999999999, as 1000,4000" >&2; exit 2; }
HOT_SENDS=$(tr ' ' '\n' <<<"$hot_list" | sed '/^$/d' | sort -n -u | tr '\n' ' ')
HOT_SENDS=${HOT_SENDS% }
# An old build that writes its lists and record at every batch of a raise or
# two takes seconds per thousand sends, and more per send the more there
# are: its hot-file runs stop short by default.
if [ -z "$HOT_BASELINE_MOST" ]; then
  if [ "$SIZE" = small ]; then HOT_BASELINE_MOST=1000; else HOT_BASELINE_MOST=4000; fi
fi
case $HOT_BASELINE_MOST in
  *[!0-9]* | '') echo "run.sh: --hot-baseline-most takes a number of sends" >&2; exit 2 ;;
  *) [ "${#HOT_BASELINE_MOST}" -le 9 ] || HOT_BASELINE_MOST=999999999 ;;
esac
HOT_BASELINE_MOST=$((10#$HOT_BASELINE_MOST))
case $SEED in *[!0-9]* | '') echo "run.sh: --seed takes a number" >&2; exit 2 ;; esac
case $AREAS in
  *[!0-9]* | '' | 0*) echo "run.sh: --areas takes a number from 1 to 2000" >&2; exit 2 ;;
  *) [ "${#AREAS}" -le 4 ] && [ "$AREAS" -le 2000 ] || { echo "run.sh: --areas takes a number from 1 to 2000" >&2; exit 2; } ;;
esac
if [ -n "$BASELINE" ]; then
  # The runs change into each scenario's home, so the path must not be relative.
  [ -f "$BASELINE" ] && [ -x "$BASELINE" ] || { echo "run.sh: --baseline: $BASELINE is no executable file" >&2; exit 2; }
  BASELINE=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
fi
mkdir -p "$SCRATCH"
SCRATCH=$(cd "$SCRATCH" && pwd)

say() { printf '%s\n' "$*" >&2; }
die() { say "run.sh: $*"; exit 1; }

# ---------------------------------------------------------------------------
# Build

ZANDREL=$BUILD/zandrel
GEN=$BUILD/bench/bench_boardgen
FLOOR=$BUILD/bench/bench_iofloor
MEASURE=$BUILD/bench/bench_measure
POSWATCH=$BUILD/bench/bench_poswatch.so

if [ $DO_BUILD = 1 ]; then
  say "building the release binary in $BUILD ..."
  mkdir -p "$BUILD"
  if ! { cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZANDREL_TESTS=OFF -DZANDREL_BENCH=ON &&
    cmake --build "$BUILD" -j2 --target zandrel bench_boardgen bench_iofloor bench_measure \
      bench_poswatch; } >"$BUILD/bench-build.log" 2>&1; then
    tail -n 30 "$BUILD/bench-build.log" >&2
    die "build failed (whole log in $BUILD/bench-build.log)"
  fi
fi
for tool in "$ZANDREL" "$GEN" "$FLOOR" "$MEASURE"; do
  [ -x "$tool" ] || die "$tool is missing; run without --no-build"
done
[ -f "$POSWATCH" ] || die "$POSWATCH is missing; run without --no-build"

if [ $CHECK_ONLY = 1 ]; then
  exec bash "$REPO/bench/check_board.sh" "$GEN"
fi

# ---------------------------------------------------------------------------
# Board: reused when its board.info shows the same generator, seed, size and
# number of areas. None with --only hot.

BOARD=$SCRATCH/board-s$SEED-n$LINES-a$AREAS
info() { sed -n "s/^$1=//p" "$BOARD/board.info"; }

board_current() {
  [ -f "$BOARD/board.info" ] && [ "$(info version)" = "$("$GEN" --version)" ] &&
    [ "$(info seed)" = "$SEED" ] && [ "$(info lines)" = "$LINES" ] && [ "$(info slice_asked)" = "$SLICE_SENT" ] &&
    [ "$(info areas)" = "$AREAS" ]
}
LOG2X=$BOARD/ACTIVITY2X.LOG
LOG=$BOARD/ACTIVITY.LOG
SLICE=$BOARD/SLICE.LOG

# Program homes: ZANDREL.CFG and zdlast.run for each scenario.
make_home() {  # make_home NAME LOGFILE SENDID
  local home=$BOARD/home-$1
  mkdir -p "$home"
  awk -v logfile="$2" -v send="$3" '
    { sub(/\r$/, "") }
    toupper($1) == "LOGFILE" { $0 = "LOGFILE " logfile }
    toupper($1) == "SENDID" { $0 = "SENDID " send }
    { printf "%s\r\n", $0 }' "$BOARD/ZANDREL.CFG" >"$home/ZANDREL.CFG"
}

# The protocol driver's log and the FTP server's log, one line for each line
# of the board's log, every one read whole and none looked up: a quarter each
# of sends (of a file whose extension NOCOUNT leaves out), uploads, failed sends
# and sends broken off, so that each line is examined to its last field. Beside
# each, the same transfers as the board's own log tells them (a send as a
# SENDID line naming the file with its path, every other transfer as a line
# without the marker): a line of either format is compared with a line that
# says the same thing.
DSZ=$BOARD/DSZ.LOG
XFER=$BOARD/XFER.LOG
BBS_DSZ=$BOARD/BBS-DSZ.LOG
BBS_XFER=$BOARD/BBS-XFER.LOG
make_transfer_logs() {
  say "generating the transfer logs ..."
  awk -v dsz="$DSZ.tmp" -v xfer="$XFER.tmp" -v bbsdsz="$BBS_DSZ.tmp" -v bbsxfer="$BBS_XFER.tmp" '
    BEGIN {
      split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month, " ")
      split("Received,Send failed:,Send broken off:", other, ",")
    }
    {
      kind = NR % 4
      name = sprintf("FILE%05d.TXT", NR % 99991)
      area = NR % 50
      bytes = 1000 + (NR * 7919) % 900000
      printf "%s %6d 19200 bps %4d cps   %d errors %5d 1024 C:\\BBS\\FILES\\AREA%02d\\%s -1\r\n",
        substr("ZRES", kind + 1, 1), bytes, 1000 + NR % 900, NR % 3, NR % 7, area, name >dsz
      printf "Wed %s %2d %02d:%02d:%02d %d %d host%d.example.net %d /srv/ftp/area%02d/%s b _ %s a guest ftp 0 * %s\r\n",
        month[1 + NR % 12], 1 + NR % 28, NR % 24, NR % 60, (NR * 7) % 60, 2019 + NR % 7, NR % 90, NR % 250,
        bytes, area, name, (kind == 1 ? "i" : "o"), (kind >= 2 ? "i" : "c") >xfer
      stamp = sprintf("12/%02d/26 %02d:%02d Node %d:", 1 + NR % 28, NR % 24, NR % 60, 1 + NR % 8)
      # The driver logs a send as Z or S; the FTP server only a completed
      # outgoing transfer (kind 0).
      printf "%s %s C:\\BBS\\FILES\\AREA%02d\\%s %d bytes\r\n", stamp,
        (kind == 0 || kind == 3 ? "Sent" : other[kind]), area, name, bytes >bbsdsz
      printf "%s %s C:\\BBS\\FILES\\AREA%02d\\%s %d bytes\r\n", stamp,
        (kind == 0 ? "Sent" : other[kind == 3 ? 3 : kind]), area, name, bytes >bbsxfer
    }' "$LOG" || die "the transfer logs could not be made"
  mv "$BBS_DSZ.tmp" "$BBS_DSZ"
  mv "$BBS_XFER.tmp" "$BBS_XFER"
  mv "$DSZ.tmp" "$DSZ"
  mv "$XFER.tmp" "$XFER"
  echo "lines=$LINES" >"$BOARD/formats.info"
}

if [ "$ONLY" != hot ]; then
  if board_current; then
    say "reusing the board in $BOARD"
  else
    say "generating the board in $BOARD ..."
    rm -rf "$BOARD"
    "$GEN" --dir "$BOARD" --lines "$LINES" --seed "$SEED" --areas "$AREAS" --slice-sent "$SLICE_SENT" ||
      die "the generator failed"
  fi
  if [ ! -f "$BOARD/log2x.info" ]; then
    say "generating the log twice as large ..."
    "$GEN" --dir "$BOARD" --lines $((2 * LINES)) --seed "$SEED" --areas "$AREAS" --log-only "$LOG2X" \
      >"$BOARD/log2x.info.tmp" ||
      die "the generator failed"
    mv "$BOARD/log2x.info.tmp" "$BOARD/log2x.info"
  fi

  LOG_BYTES=$(info log_bytes)
  SLICE_BYTES=$(info slice_bytes)
  REWRITES=$(info slice_rewrites)
  NOHIT=$(info nohit_marker)

  make_home scan "$LOG" Sent
  make_home nohit "$LOG" "$NOHIT"
  make_home count "$SLICE" Sent
  make_home scan2x "$LOG2X" Sent
  make_home nohit2x "$LOG2X" "$NOHIT"
  # The screen's own cost, apart from the lines: an empty log.
  : >"$BOARD/EMPTY.LOG"
  make_home scanempty "$BOARD/EMPTY.LOG" Sent
  # Scenario 6: the transfer logs, each of as many lines as the board's log.
  [ -f "$BOARD/formats.info" ] && [ -f "$BBS_XFER" ] || make_transfer_logs
  make_home bbsdsz "$BBS_DSZ" Sent
  make_home bbsxfer "$BBS_XFER" Sent
  make_home dsz "$DSZ" "$NOHIT"
  printf 'LOGFORMAT DSZLOG\r\n' >>"$BOARD/home-dsz/ZANDREL.CFG"
  make_home xfer "$XFER" "$NOHIT"
  printf 'LOGFORMAT XFERLOG\r\n' >>"$BOARD/home-xfer/ZANDREL.CFG"
fi

# ---------------------------------------------------------------------------
# The hot-file boards (scenario 5): a fresh one for each number of sends, and
# one of a single send, whose run is the fixed cost of start-up and of one
# batch written. Made anew by every invocation: they take a second at most.

HOT=$SCRATCH/hot-s$SEED
hot_info() {  # hot_info SENDS KEY
  sed -n "s/^$2=//p" "$HOT/n$1/hot.info"
}
say "generating the hot-file boards in $HOT ..."
rm -rf "$HOT"
mkdir -p "$HOT"
for sends in 1 $HOT_SENDS; do
  "$GEN" --dir "$HOT/n$sends" --hot-sends "$sends" --seed "$SEED" || die "the generator failed"
  mkdir -p "$HOT/n$sends/home"
  cp "$HOT/n$sends/ZANDREL.CFG" "$HOT/n$sends/home/ZANDREL.CFG"
done

# Scan only: a last run after the last line. Examine and counting: first runs.
# Every run rewrites zdlast.run, so it is set again before each one.
prepare_home() {  # prepare_home NAME
  # The record of where the last run stopped would let a run go on from the
  # log's end: every run starts from the stamp, as the scenarios say.
  rm -f "$BOARD/home-$1/zdlast.pos"
  case $1 in
    scan*) cp "$BOARD/zdlast.after" "$BOARD/home-$1/zdlast.run" ;;
    *) rm -f "$BOARD/home-$1/zdlast.run" ;;
  esac
}

# The counting run and its floor both start from the pristine lists, with
# nothing of the copy left waiting to be written back during the timed run.
restore_areas() {
  rm -rf "$BOARD/areas"
  cp -a "$BOARD/pristine" "$BOARD/areas"
  sync
}

# After a counting run every list should still hold as many lines as before
# and no files.bak should be left: a cheap guard that speed work keeps the
# lists whole.
check_lists() {
  local before after
  before=$(cat "$BOARD"/pristine/*/files.bbs | tr -cd '\n' | wc -c)
  after=$(cat "$BOARD"/areas/*/files.bbs | tr -cd '\n' | wc -c)
  if [ "$before" != "$after" ]; then
    echo "lists hold $after lines, $before before"
  elif compgen -G "$BOARD/areas/*/files.bak" >/dev/null; then
    echo "files.bak left behind"
  else
    echo whole
  fi
}

# ---------------------------------------------------------------------------
# One timed run. Results go to $RESULTS/<name>.<run>.{report,out,err}.

RESULTS=$BOARD/results
[ "$ONLY" != hot ] || RESULTS=$HOT/results
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
TIMEOUT=${ZANDREL_BENCH_TIMEOUT:-900}

timed() {  # timed NAME RUN COMMAND...
  local name=$1 run=$2
  shift 2
  "$MEASURE" --timeout "$TIMEOUT" --capture "$RESULTS/$name.$run.out" --report "$RESULTS/$name.$run.report" \
    -- "$@" </dev/null 2>"$RESULTS/$name.$run.err"
}

timed_program() {  # timed_program NAME RUN HOME [PROGRAM]
  local program=${4:-$ZANDREL}
  prepare_home "$3"
  (cd "$BOARD/home-$3" && export ZANDREL_HOME=$BOARD/home-$3 && timed "$1" "$2" "$program")
}

# A counting run starts from the pristine lists, and its lists are checked
# after it.
counting_run() {  # counting_run NAME RUN HOME [PROGRAM]
  restore_areas
  timed_program "$@"
  check_lists >"$RESULTS/$1.$2.lists"
}

# After a hot-file run each file's counter should be its number of sends
# (every one starts at [00]), the counters should sum to the run's sends, and
# every list should hold as many lines as before, with no files.bak left.
check_hot_lists() {  # check_hot_lists SENDS
  local dir=$HOT/n$1
  if compgen -G "$dir/areas/*/files.bak" >/dev/null; then
    echo "files.bak left behind"
    return
  fi
  awk -v dir="$dir" -v sends="$1" '
    function note(text) { if (problem == "") problem = text }
    BEGIN {
      while ((getline line < (dir "/HOT.EXPECT")) > 0) {
        split(line, w, " ")
        want[w[2]] = w[3]
        if (!(w[1] in known)) { known[w[1]] = 1; areas[++count] = w[1] }
      }
      for (i = 1; i <= count; i++) {
        list = dir "/areas/" areas[i] "/files.bbs"
        lines = 0
        while ((getline line < list) > 0) {
          lines++
          split(line, w, " ")
          name = toupper(w[1])
          if (!(name in want)) continue
          found[name] = 1
          got = match(line, /\[[0-9]+\]/) ? substr(line, RSTART + 1, RLENGTH - 2) + 0 : -1
          if (got > 0) sum += got
          if (got != want[name]) note(name " at " (got < 0 ? "no counter" : got) ", not " want[name])
        }
        close(list)
        before = 0
        list = dir "/pristine/" areas[i] "/files.bbs"
        while ((getline line < list) > 0) before++
        close(list)
        if (lines != before) note(areas[i] " holds " lines " lines, " before " before")
      }
      for (name in want) if (!(name in found)) note(name " is not listed")
      if (sum != sends) problem = "counters sum to " sum + 0 ", not " sends (problem == "" ? "" : "; " problem)
      print problem == "" ? "whole" : problem
    }'
}

# A hot-file run: the lists restored, a first run (no zdlast.run, no
# zdlast.pos), the record's stores watched through bench_poswatch.so
# (pos_watch.cpp) into NAME.RUN.pos, and the counters checked after it. The
# size of the record left is added to the watcher's report, which should
# give it as the last size stored.
hot_run() {  # hot_run NAME RUN SENDS [PROGRAM]
  local name=$1 run=$2 dir=$HOT/n$3 program=${4:-$ZANDREL}
  rm -rf "$dir/areas"
  cp -a "$dir/pristine" "$dir/areas"
  rm -f "$dir/home/zdlast.pos" "$dir/home/zdlast.run"
  sync
  (cd "$dir/home" && export ZANDREL_HOME=$dir/home ZANDREL_BENCH_POS_REPORT=$RESULTS/$name.$run.pos \
    LD_PRELOAD=$POSWATCH${LD_PRELOAD:+:$LD_PRELOAD} && timed "$name" "$run" "$program")
  check_hot_lists "$3" >"$RESULTS/$name.$run.lists"
  echo "final_bytes=$(stat -c %s "$dir/home/zdlast.pos" 2>/dev/null || echo 0)" >>"$RESULTS/$name.$run.pos"
}

HAVE_TMUX=1
command -v tmux >/dev/null || HAVE_TMUX=0

# The screen is drawn only on a terminal: the program runs in an 80 x 25 tmux
# pane and is timed from inside it; the pane stays after the exit so that the
# closing report can be read off it.
timed_in_tmux() {  # timed_in_tmux NAME RUN HOME [PROGRAM]
  local name=$1 run=$2 home=$BOARD/home-$3 report=$RESULTS/$1.$2.report program=${4:-$ZANDREL} deadline
  prepare_home "$3"
  printf 'set -g remain-on-exit on\nset -g status off\n' >"$RESULTS/tmux.conf"
  env -u TMUX tmux -L "$TMUX_SOCKET" -f "$RESULTS/tmux.conf" new-session -d -s bench -x 80 -y 25 \
    "cd '$home' && ZANDREL_HOME='$home' exec '$MEASURE' --tty --timeout $TIMEOUT --report '$report' -- '$program'"
  deadline=$((SECONDS + TIMEOUT + 30))
  while [ ! -f "$report" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  sleep 0.2  # let tmux take in the program's last output
  tmux -L "$TMUX_SOCKET" capture-pane -p -t bench >"$RESULTS/$name.$run.out" 2>/dev/null || true
  tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
  [ -f "$report" ] || echo "wall_s=0 max_rss_kb=0 status=999" >"$report"
}
trap 'tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true' EXIT

# ---------------------------------------------------------------------------
# Figures

field() { sed -n "s/.*$2=\([^ ]*\).*/\1/p" "$1"; }

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# median_of NAME FIELD: the median over the runs of NAME.
median_of() {
  local f
  for f in "$RESULTS/$1".*.report; do field "$f" "$2"; done | median
}

# What the runs of a program scenario ended with, and whether all ended well.
# Prints the summary; returns 1 when a run failed or a count was off.
outcome() {  # outcome NAME EXPECTED_UPDATES
  local name=$1 expected=$2 f status out updated bad=0 statuses="" counts="" lists=""
  for f in "$RESULTS/$name".*.report; do
    status=$(field "$f" status)
    out=${f%.report}.out
    updated=$(tr -d '\r' <"$out" | sed -n 's/^ *\([0-9][0-9]*\) Files Updated \.\.\.\.$/\1/p' | tail -n 1)
    [ -n "$updated" ] || updated=none
    statuses="$statuses $status"
    counts="$counts $updated"
    [ "$status" = 0 ] && [ "$updated" = "$expected" ] || bad=1
    if [ -f "${f%.report}.lists" ] && [ "$(cat "${f%.report}.lists")" != whole ]; then
      bad=1
      lists=$(cat "${f%.report}.lists")
    fi
  done
  statuses=$(tr ' ' '\n' <<<"$statuses" | sed '/^$/d' | sort | uniq -c | awk '{ printf "%s%s x%d", sep, $2, $1; sep = ", " }')
  counts=$(tr ' ' '\n' <<<"$counts" | sed '/^$/d' | sort | uniq -c | awk '{ printf "%s%s x%d", sep, $2, $1; sep = ", " }')
  printf 'exit %s; files updated %s (expected %s)' "$statuses" "$counts" "$expected"
  [ -z "$lists" ] || printf '; %s' "$lists"
  if [ $bad = 1 ]; then
    local first
    first=$(grep -h -a -m1 'Runtime error' "$RESULTS/$name".*.out 2>/dev/null | head -n 1 | tr -d '\r' || true)
    [ -n "$first" ] && printf '; "%s"' "$first"
    [[ $counts =~ ^none\ x[0-9]+$ ]] && printf '; no closing report'
    return 1
  fi
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# verdict RATIO LIMIT: whether a figure is within its target.
verdict() { awk -v r="$1" -v l="$2" 'BEGIN { print (r + 0 <= l + 0 ? "ok" : "MISSED") }'; }

row() {  # row LABEL NAME BYTES
  local wall rss
  wall=$(median_of "$2" wall_s)
  rss=$(median_of "$2" max_rss_kb)
  local speed=-
  [ "$3" = 0 ] || speed=$(calc %.1f "$3 / 1e6 / ($wall > 0 ? $wall : 1e-9)")
  printf '%-30s %8s s %9s MB/s %7s MB' "$1" "$(calc %.3f "$wall")" "$speed" "$(calc %.2f "$rss / 1024")"
}

# ---------------------------------------------------------------------------
# The runs, scenario by scenario within each round, so that a slow spell of
# the machine falls on programs and floors alike.

# each RUN HOW NAME HOME: one run of a program scenario and, with --baseline,
# one of the baseline right beside it, on the same home and the same set-up
# (HOW restores what it needs before each); its results are base_NAME.*. The
# current build goes first in odd rounds and second in even ones, so that
# neither always runs on the cache or the disk the other has just stirred.
each() {
  local run=$1 how=$2 name=$3 home=$4
  if [ -z "$BASELINE" ]; then
    "$how" "$name" "$run" "$home"
  elif [ $((run % 2)) = 1 ]; then
    "$how" "$name" "$run" "$home"
    "$how" "base_$name" "$run" "$home" "$BASELINE"
  else
    "$how" "base_$name" "$run" "$home" "$BASELINE"
    "$how" "$name" "$run" "$home"
  fi
}

say "warming the page cache ..."
[ "$ONLY" = hot ] || cat "$LOG" "$LOG2X" "$SLICE" >/dev/null
cat "$HOT"/n*/HOT.LOG >/dev/null
[ "$ONLY" = hot ] || [ $HAVE_TMUX = 1 ] || say "tmux is not installed: scenario 4 is left out (apt-get install tmux)"

for run in $(seq 1 "$RUNS"); do
  say "round $run of $RUNS ..."
  if [ "$ONLY" != hot ]; then
    timed grep "$run" grep -c Sent "$LOG"
    timed wc "$run" wc -l "$LOG"
    each "$run" timed_program scan scan
    each "$run" timed_program nohit nohit
    [ $HAVE_TMUX = 0 ] || each "$run" timed_in_tmux tty scan
    [ $HAVE_TMUX = 0 ] || each "$run" timed_in_tmux ttyempty scanempty
    restore_areas
    timed iofloor "$run" "$FLOOR" "$BOARD/REWRITES.LST"
    each "$run" counting_run count count
    each "$run" timed_program scan2x scan2x
    each "$run" timed_program nohit2x nohit2x
    each "$run" timed_program bbsdsz bbsdsz
    each "$run" timed_program dsz dsz
    each "$run" timed_program bbsxfer bbsxfer
    each "$run" timed_program xfer xfer
  fi
  # The baseline only up to its cap: past it a program whose raises cost
  # more the more there were would take minutes per run.
  for sends in 1 $HOT_SENDS; do
    if [ -n "$BASELINE" ] && [ "$sends" -le "$HOT_BASELINE_MOST" ]; then
      each "$run" hot_run "hot$sends" "$sends"
    else
      hot_run "hot$sends" "$run" "$sends"
    fi
  done
done
[ "$ONLY" = hot ] || restore_areas

# ---------------------------------------------------------------------------
# Report

ratio() { calc %.2f "$1 / ($2 > 0 ? $2 : 1e-9)"; }

# The ratio of NAME to BASIS within each round: a disk that slows down for a
# while (fsync times here vary fivefold) shows in the spread.
round_ratios() {  # round_ratios NAME BASIS
  local run list=""
  for run in $(seq 1 "$RUNS"); do
    list="$list $(ratio "$(field "$RESULTS/$1.$run.report" wall_s)" "$(field "$RESULTS/$2.$run.report" wall_s)")"
  done
  echo "${list# }"
}

failures=0
# scenario LABEL NAME BYTES EXPECTED_UPDATES RATIO LIMIT BASIS BASIS_NAME [MORE]:
# one row and the outcome of its runs; a target is judged only on complete runs.
scenario() {
  local summary judged
  if summary=$(outcome "$2" "$4"); then
    judged=$(verdict "$5" "$6")
  else
    judged="n/a, runs incomplete"
    failures=$((failures + 1))
  fi
  echo "$(row "$1" "$2" "$3")   $5 x $7 (limit $6: $judged)${9:-}"
  echo "$(printf '%-30s %s; x %s by round: %s' "" "$summary" "$7" "$(round_ratios "$2" "$8")")"
  [ -z "$BASELINE" ] || baseline_rows "$2" "$3" "$4" "$7" "$8"
}

# baseline_rows NAME BYTES EXPECTED [BASIS BASIS_NAME]: the baseline's row
# under a scenario's: its figures, this build's ratio to it (of the medians
# and within each round) and its own ratio to the scenario's basis, which for
# a scenario measured against another is the baseline's run of that one.
baseline_rows() {
  local summary basis=${5:-} against=""
  if ! summary=$(outcome "base_$1" "$3"); then
    failures=$((failures + 1))
    summary="$summary (baseline runs incomplete)"
  fi
  if [ -n "$basis" ]; then
    [ ! -e "$RESULTS/base_$basis.1.report" ] || basis=base_$basis
    against="; baseline $(ratio "$(median_of "base_$1" wall_s)" "$(median_of "$basis" wall_s)") x $4"
  fi
  echo "$(row "  baseline" "base_$1" "$2")   current/baseline $(ratio "$(median_of "$1" wall_s)" \
    "$(median_of "base_$1" wall_s)")$against"
  echo "$(printf '%-30s %s; current/baseline by round: %s' "" "$summary" "$(round_ratios "$1" "base_$1")")"
}

# rss_line NAME LABEL: peak memory with the log and with the log twice as
# large, judged only when the runs of both ended as expected.
rss_line() {
  local one two r under within
  one=$(median_of "$1" max_rss_kb)
  two=$(median_of "$1"2x max_rss_kb)
  r=$(calc %.3f "$two / ($one > 0 ? $one : 1)")
  under=$(verdict "$(calc %.0f "$two")" 8192)
  within=$(awk -v r="$r" 'BEGIN { print (r >= 0.9 && r <= 1.1 ? "ok" : "MISSED") }')
  if ! outcome "$1" 0 >/dev/null || ! outcome "$1"2x 0 >/dev/null; then
    under="n/a"
    within="n/a"
  fi
  printf '%-30s %7s MB with the log, %7s MB with it twice as large: x%s (limit 8 MB: %s, within 10%%: %s)\n' \
    "peak RSS, $2" "$(calc %.2f "$one / 1024")" "$(calc %.2f "$two / 1024")" "$r" "$under" "$within"
}

echo
echo "Zandrel benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$REPO" rev-parse --short HEAD)$(git -C "$REPO" diff --quiet HEAD 2>/dev/null || echo '+changes')"
[ "$ONLY" = hot ] ||
  echo "board: seed $SEED, $AREAS areas, $LINES log lines, $(calc %.1f "$LOG_BYTES / 1e6") MB; counting slice $(info slice_lines) lines, $(info slice_sent) sent-file lines, $REWRITES counters to raise"
echo "hot-file boards: seed $SEED, $(hot_info 1 files) files in $(hot_info 1 areas) areas, counters from [00]; one run of $(echo "$HOT_SENDS" | sed 's/ /, /g') sends, a fresh board each"
echo "medians of $RUNS runs, warm page cache, $(nproc) cores; MB = 10^6 bytes for the log, 2^20 for memory"
if [ -n "$BASELINE" ]; then
  echo "baseline: $BASELINE (sha256 $(sha256sum "$BASELINE" | cut -c 1-12)), run beside this build in every"
  echo "scenario of every round; rows \"baseline\" give its figures and the ratio of this build's median to its own"
fi
echo
if [ "$ONLY" != hot ]; then
  grep_wall=$(median_of grep wall_s)
  wc_wall=$(median_of wc wall_s)
  floor_wall=$(median_of iofloor wall_s)
  scan_wall=$(median_of scan wall_s)

  printf '%-30s %10s %14s %10s\n' "" "wall" "log" "peak RSS"
  echo "$(row "floor: grep -c Sent" grep "$LOG_BYTES")"
  echo "$(row "floor: wc -l" wc "$LOG_BYTES")"
  echo "$(row "floor: I/O of the rewrites" iofloor "$SLICE_BYTES")"

  nohit_wall=$(median_of nohit wall_s)
  scenario "1 scan only" scan "$LOG_BYTES" 0 "$(ratio "$scan_wall" "$grep_wall")" 1.5 grep grep \
    ", $(ratio "$scan_wall" "$wc_wall") x wc -l"
  scenario "2 examine, no hits" nohit "$LOG_BYTES" 0 "$(ratio "$nohit_wall" "$grep_wall")" 1.5 grep grep \
    ", $(ratio "$nohit_wall" "$wc_wall") x wc -l"
  scenario "3 counting" count "$SLICE_BYTES" "$REWRITES" "$(ratio "$(median_of count wall_s)" "$floor_wall")" 2 \
    "I/O floor" iofloor
  if [ $HAVE_TMUX = 1 ]; then
    scenario "4 scan only, screen in tmux" tty "$LOG_BYTES" 0 "$(ratio "$(median_of tty wall_s)" "$scan_wall")" 1.2 \
      "scenario 1" scan
    if summary=$(outcome ttyempty 0); then
      echo "$(row "  the screen alone, empty log" ttyempty 0)"
      [ -z "$BASELINE" ] || baseline_rows ttyempty 0 0
      # The growing and shrinking windows take a fixed time whatever the log;
      # what the screen costs per log line is the rest.
      lines_wall=$(calc %.3f "$(median_of tty wall_s) - $(median_of ttyempty wall_s)")
      lines_ratio=$(ratio "$lines_wall" "$scan_wall")
      printf '%-30s %8s s %28s   %s x scenario 1 (limit 1.2: %s)\n' "  4 less the empty-log run" "$lines_wall" "" \
        "$lines_ratio" "$(verdict "$lines_ratio" 1.2)"
      if [ -n "$BASELINE" ]; then
        lines_wall=$(calc %.3f "$(median_of base_tty wall_s) - $(median_of base_ttyempty wall_s)")
        printf '%-30s %8s s %28s   %s x its scenario 1\n' "  baseline, the same" "$lines_wall" "" \
          "$(ratio "$lines_wall" "$(median_of base_scan wall_s)")"
      fi
    else
      echo "$(row "  the screen alone, empty log" ttyempty 0)   $summary"
      [ -z "$BASELINE" ] || baseline_rows ttyempty 0 0
    fi
  else
    echo "4 scan only, screen in tmux    left out: tmux is not installed"
  fi

  # Per line, against the board's own log telling the same transfers in as
  # many lines: each line is read to its end, and the same sends are judged.
  for format in dsz xfer; do
    case $format in
      dsz) label="6 DSZLOG, examine, no hits"; bytes=$(stat -c %s "$DSZ"); base_bytes=$(stat -c %s "$BBS_DSZ") ;;
      xfer) label="6 XFERLOG, examine, no hits"; bytes=$(stat -c %s "$XFER"); base_bytes=$(stat -c %s "$BBS_XFER") ;;
    esac
    scenario "$label" "$format" "$bytes" 0 "$(ratio "$(median_of "$format" wall_s)" "$(median_of "bbs$format" wall_s)")" \
      1.5 "the board's log of the same transfers" "bbs$format" \
      ", $(calc %.0f "$bytes / ($base_bytes > 0 ? $base_bytes : 1) * 100")% of its bytes"
  done

  echo
  rss_line scan "scan only"
  rss_line nohit "examine, no hits"
  if [ -n "$BASELINE" ]; then
    rss_line base_scan "baseline scan only"
    rss_line base_nohit "baseline examine"
  fi
  for name in scan2x nohit2x ${BASELINE:+base_scan2x base_nohit2x}; do
    if ! summary=$(outcome "$name" 0); then
      echo "($name, the log twice as large: $summary)"
      failures=$((failures + 1))
    fi
  done
  echo
fi

# ---------------------------------------------------------------------------
# Scenario 5: hot files.

# hot_record NAME: "PEAK STORES SEEN" over the runs of NAME: the largest
# record (bytes) any run stored, the median number of stores, and "yes" when
# every run left the record the watcher saw stored last, "no" when one did
# not (the record was then written some way the watcher does not see, and
# its peak is unknown).
hot_record() {
  local f seen=yes peak=0 stores="" last final
  for f in "$RESULTS/$1".*.pos; do
    last=$(field "$f" last_bytes)
    final=$(field "$f" final_bytes)
    [ -n "$last" ] && [ "$last" = "$final" ] || seen=no
    peak=$(awk -v a="$peak" -v b="$(field "$f" peak_bytes)" 'BEGIN { print (b + 0 > a + 0 ? b + 0 : a + 0) }')
    stores="$stores $(field "$f" stores)"
  done
  echo "$peak $(tr ' ' '\n' <<<"$stores" | sed '/^$/d' | median) $seen"
}

# per_raise NAME SENDS: the median run's seconds per send counted.
per_raise() { calc %.9f "$(median_of "$1" wall_s) / $2"; }

# hot_row LABEL NAME SENDS FIRST: median wall time, time per raise and its
# ratio to FIRST (the smallest number of sends' time per raise), the largest
# record stored and the median number of stores.
hot_row() {
  local wall per="" against="" peak stores seen
  wall=$(median_of "$2" wall_s)
  if [ "$3" -gt 1 ]; then
    per="$(calc %.1f "$wall / $3 * 1e6") us"
    against=x$(ratio "$(per_raise "$2" "$3")" "$4")
  fi
  read -r peak stores seen <<<"$(hot_record "$2")"
  if [ "$seen" = yes ]; then peak=$(calc %.1f "$peak / 1024"); else peak="?"; fi
  printf '%-30s %8s s %12s %6s %10s KB %7s' "$1" "$(calc %.3f "$wall")" "$per" "$against" "$peak" "$stores"
}

# Time per raise in each round, in microseconds.
hot_round_per_raise() {  # hot_round_per_raise NAME SENDS
  local run list=""
  for run in $(seq 1 "$RUNS"); do
    list="$list $(calc %.1f "$(field "$RESULTS/$1.$run.report" wall_s) / $2 * 1e6")"
  done
  echo "${list# }"
}

echo "5 hot files: one run of N sends of $(hot_info 1 files) files in $(hot_info 1 areas) areas, a fresh board each; the record's peak exact, not sampled"
printf '%-30s %10s %12s %6s %13s %7s\n' "" "wall" "per raise" "" "zdlast.pos" "stores"
hot_first=${HOT_SENDS%% *}
first_per=$(per_raise "hot$hot_first" "$hot_first")
base_first_per=0
[ -z "$BASELINE" ] || [ "$hot_first" -gt "$HOT_BASELINE_MOST" ] ||
  base_first_per=$(per_raise "base_hot$hot_first" "$hot_first")
hot_complete=1
hot_seen=yes
hot_peak=0
flat=
flat_at=
base_flat=
for sends in 1 $HOT_SENDS; do
  if [ "$sends" = 1 ]; then label="1 send: the fixed cost"; else label="$sends sends"; fi
  if ! summary=$(outcome "hot$sends" "$sends"); then
    hot_complete=0
    failures=$((failures + 1))
  fi
  read -r peak stores seen <<<"$(hot_record "hot$sends")"
  [ "$seen" = yes ] || hot_seen=no
  hot_peak=$(awk -v a="$hot_peak" -v b="$peak" 'BEGIN { print (b + 0 > a + 0 ? b + 0 : a + 0) }')
  echo "$(hot_row "$label" "hot$sends" "$sends" "$first_per")"
  if [ "$sends" = 1 ]; then
    echo "$(printf '%-30s %s' "" "$summary")"
  else
    echo "$(printf '%-30s %s; us per raise by round: %s' "" "$summary" "$(hot_round_per_raise "hot$sends" "$sends")")"
    r=$(ratio "$(per_raise "hot$sends" "$sends")" "$first_per")
    if [ "$sends" != "$hot_first" ] && { [ -z "$flat" ] || awk -v r="$r" -v f="$flat" 'BEGIN { exit !(r > f) }'; }; then
      flat=$r
      flat_at=$sends
    fi
  fi
  [ -n "$BASELINE" ] || continue
  if [ "$sends" -gt "$HOT_BASELINE_MOST" ]; then
    printf '%-30s not run: more sends than --hot-baseline-most %s\n' "  baseline" "$HOT_BASELINE_MOST"
    continue
  fi
  if ! summary=$(outcome "base_hot$sends" "$sends"); then
    failures=$((failures + 1))
    summary="$summary (baseline runs incomplete)"
  fi
  echo "$(hot_row "  baseline" "base_hot$sends" "$sends" "$base_first_per")   current/baseline $(ratio \
    "$(median_of "hot$sends" wall_s)" "$(median_of "base_hot$sends" wall_s)")"
  echo "$(printf '%-30s %s; current/baseline by round: %s' "" "$summary" "$(round_ratios "hot$sends" "base_hot$sends")")"
  [ "$sends" = 1 ] || [ "$sends" = "$hot_first" ] || base_flat="$(ratio "$(per_raise "base_hot$sends" "$sends")" "$base_first_per") at $sends sends"
done

# Judged on complete runs only, and the peak only when every store was seen.
if [ -z "$flat" ]; then
  flat=1.00
  flat_at="$hot_first, the only number of"
fi
if [ $hot_complete = 1 ]; then
  judged=$(verdict "$flat" 1.3)
  peak_judged=$(verdict "$hot_peak" 65535)
else
  judged="n/a, runs incomplete"
  peak_judged="n/a, runs incomplete"
fi
if [ $hot_seen = no ]; then
  peak_judged="n/a: a run left a record the watcher did not see stored"
  failures=$((failures + 1))
fi
echo "time per raise, most against $hot_first sends: x$flat at $flat_at sends (limit 1.3: $judged)"
echo "peak zdlast.pos over every run of this build: $(calc %.1f "$hot_peak / 1024") KB (limit under 64 KB: $peak_judged)"
if [ -n "$BASELINE" ]; then
  base_seen=yes
  base_peak=0
  for sends in 1 $HOT_SENDS; do
    [ "$sends" -le "$HOT_BASELINE_MOST" ] || continue
    read -r peak stores seen <<<"$(hot_record "base_hot$sends")"
    [ "$seen" = yes ] || base_seen=no
    base_peak=$(awk -v a="$base_peak" -v b="$peak" 'BEGIN { print (b + 0 > a + 0 ? b + 0 : a + 0) }')
  done
  if [ $base_seen = yes ]; then
    base_peak="$(calc %.1f "$base_peak / 1024") KB"
  else
    base_peak="unknown (a run left a record the watcher did not see stored)"
  fi
  if [ -n "$base_flat" ]; then
    echo "baseline: time per raise x$base_flat against $hot_first sends; peak zdlast.pos $base_peak"
  else
    echo "baseline: peak zdlast.pos $base_peak (run up to $HOT_BASELINE_MOST sends: --hot-baseline-most)"
  fi
fi
echo
if [ $failures -gt 0 ]; then
  echo "$failures scenario(s) did not end as expected: their figures do not measure a complete run."
  echo "Outputs and reports of every run: $RESULTS"
  exit 1
fi
echo "Outputs and reports of every run: $RESULTS"
