#!/usr/bin/env bash
# Quick check of the benchmark board generator (not a timed test): the same
# seed gives the same bytes, another seed other bytes, and the board has the
# shape the benchmark relies on. Usage: check_board.sh PATH/TO/bench_boardgen
set -euo pipefail
export LC_ALL=C

gen=${1:?usage: check_board.sh PATH/TO/bench_boardgen}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
lines=40000
passed=0
failed=0

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

info() { sed -n "s/^$1=//p" "$board/board.info"; }

digest() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

board=$tmp/board
"$gen" --dir "$board" --lines $lines --seed 7 >/dev/null
digest "$board" >"$tmp/first.sum"
mv "$board" "$tmp/first"
"$gen" --dir "$board" --lines $lines --seed 7 >/dev/null
digest "$board" >"$tmp/second.sum"
check "same seed, same bytes" cmp -s "$tmp/first.sum" "$tmp/second.sum"

"$gen" --dir "$tmp/other" --lines $lines --seed 8 >/dev/null
check "another seed, another log" bash -c '! cmp -s "$1/ACTIVITY.LOG" "$2/ACTIVITY.LOG"' _ "$board" "$tmp/other"

"$gen" --dir "$board" --lines $lines --seed 7 --log-only "$tmp/again.log" >/dev/null
check "a log written alone equals the board's" cmp -s "$tmp/again.log" "$board/ACTIVITY.LOG"
"$gen" --dir "$board" --lines $((2 * lines)) --seed 7 --log-only "$tmp/double.log" >/dev/null
check "the double log has twice the lines" test "$(wc -l <"$tmp/double.log")" -eq $((2 * lines))

# Every line of every text file ends in CR LF, and no CR stands anywhere else.
crlf_only() {
  awk 'BEGIN { RS = "\n"; bad = 0 }
       { if (substr($0, length($0)) != "\r" || index(substr($0, 1, length($0) - 1), "\r")) bad = 1 }
       END { exit bad }' "$1" && test "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n'
}
for file in ACTIVITY.LOG SLICE.LOG ZANDREL.CFG AREAS.LST REWRITES.LST areas/AREA01/files.bbs areas/AREA50/files.bbs; do
  check "$file has CR LF lines only" crlf_only "$board/$file"
done

check "the log has the lines asked for" test "$(wc -l <"$board/ACTIVITY.LOG")" -eq $lines
check "board.info counts the log's lines and bytes" \
  test "$(info lines) $(info log_bytes)" = "$lines $(wc -c <"$board/ACTIVITY.LOG" | tr -d ' ')"

# Stamps: "mm/dd/yy hh:mm " in columns 1-15, valid, rising through the log
# (years 80-99 are 19xx, 00-79 are 20xx); lines without a stamp are day
# separators whose third character is not '/'.
stamps_rise() {
  awk 'BEGIN { last = ""; bad = 0 }
       substr($0, 3, 1) != "/" { if ($0 !~ /^---------- /) bad = 1; next }
       {
         if ($0 !~ /^[0-9][0-9]\/[0-9][0-9]\/[0-9][0-9] [0-9][0-9]:[0-9][0-9] /) { bad = 1; next }
         mm = substr($0, 1, 2) + 0; dd = substr($0, 4, 2) + 0; yy = substr($0, 7, 2) + 0
         hh = substr($0, 10, 2) + 0; mi = substr($0, 13, 2) + 0
         if (mm < 1 || mm > 12 || dd < 1 || dd > 31 || hh > 23 || mi > 59) bad = 1
         key = sprintf("%04d%02d%02d%02d%02d", (yy < 80 ? 2000 : 1900) + yy, mm, dd, hh, mi)
         if (key < last) bad = 1
         last = key
       }
       END { exit bad }' "$1"
}
check "stamps are valid and rising" stamps_rise "$board/ACTIVITY.LOG"

sent=$(grep -c Sent "$board/ACTIVITY.LOG" || true)
check "board.info counts the sent-file lines" test "$sent" -eq "$(info sent)"
check "about one line in fifty is a sent-file line" test "$sent" -gt $((lines / 60)) -a "$sent" -lt $((lines / 40))
check "the marker is at most once in a line" test "$(grep -c 'Sent.*Sent' "$board/ACTIVITY.LOG" || true)" -eq 0
check "no line holds the no-hit marker" test "$(grep -c "$(info nohit_marker)" "$board/ACTIVITY.LOG" || true)" -eq 0
check "listed, unlisted and excluded names are all sent" \
  test "$(info sent_listed)" -gt 0 -a "$(info sent_unlisted)" -gt 0 -a "$(info sent_excluded)" -gt 0

slice_bytes=$(info slice_bytes)
check "the slice is the head of the log" cmp -s -n "$slice_bytes" "$board/SLICE.LOG" "$board/ACTIVITY.LOG"
check "the slice holds the sent-file lines asked for" \
  test "$(grep -c Sent "$board/SLICE.LOG")" -eq "$(info slice_sent)" -a "$(info slice_sent)" -eq $((lines * 20000 / 5000000))
check "the slice ends with its last sent-file line" bash -c 'tail -n 1 "$1" | grep -q Sent' _ "$board/SLICE.LOG"

# The rewrites the counting run should make, worked out here from the lists and
# the slice as the program reads them: the name after the marker cleaned to
# the characters a listed name may hold, excluded extensions dropped, and the
# first area (in area-list order) whose list has a line whose first word,
# upper-cased, is that name.
expected_rewrites() {
  awk -v board="$board" '
    BEGIN {
      while ((getline line < (board "/ZANDREL.CFG")) > 0) {
        sub(/\r$/, "", line); split(line, w, " ")
        if (toupper(w[1]) == "NOCOUNT") excluded[toupper(w[2])] = 1
      }
      while ((getline line < (board "/AREAS.LST")) > 0) {
        sub(/\r$/, "", line); split(line, w, " "); area = w[1]
        list = area "/files.bbs"
        while ((getline entry < list) > 0) {
          sub(/\r$/, "", entry); split(entry, e, " "); name = toupper(e[1])
          if (name != "" && !(name in where)) where[name] = area
        }
        close(list)
      }
    }
    {
      sub(/\r$/, "")
      at = index($0, "Sent"); if (!at) next
      rest = substr($0, at + 4); sub(/^ +/, "", rest); sub(/ .*/, "", rest)
      gsub(/[^-#.0-9A-Z]/, "", rest)
      if (index(rest, ".") == 0) next
      ext = rest; sub(/.*\./, "", ext); ext = substr(ext, 1, 3)
      if (ext in excluded) next
      if (rest in where) print where[rest]
    }' "$board/SLICE.LOG"
}
expected_rewrites >"$tmp/expected.lst"
check "REWRITES.LST lists the counters the slice raises, in order" \
  bash -c 'tr -d "\r" <"$1" | cmp -s - "$2"' _ "$board/REWRITES.LST" "$tmp/expected.lst"
check "board.info counts the rewrites" test "$(wc -l <"$tmp/expected.lst")" -eq "$(info slice_rewrites)"

# The lists: about 500 lines, names in a 13-column field, a pristine copy.
lists_ok() {
  local list count
  for list in "$board"/areas/AREA*/files.bbs; do
    count=$(wc -l <"$list")
    [ "$count" -ge 400 ] && [ "$count" -le 600 ] || return 1
    # Entry lines: a name of 1-12 characters, then blanks up to column 14.
    awk 'substr($0, 1, 1) != " " && substr($0, 1, 2) != "--" {
           if (substr($0, 13, 1) != " " || index(substr($0, 1, 12), " ") == 1) exit 1
         }' "$list" || return 1
  done
}
check "lists have about 500 lines with a 13-column name field" lists_ok
check "there are 50 areas" test "$(ls -d "$board"/areas/AREA* | wc -l)" -eq 50
# The generator knows which list a sent file raises only while every name is
# listed once over the whole board.
names_unique() {
  awk 'substr($0, 1, 1) != " " && substr($0, 1, 2) != "--" { n = toupper($1); if (seen[n]++) exit 1 }' \
    "$board"/areas/AREA*/files.bbs
}
check "names are unique over the board" names_unique
check "the pristine copy equals the areas" diff -r -q "$board/areas" "$board/pristine"
check "some list lines are longer than 255 characters" \
  test "$(cat "$board"/areas/AREA*/files.bbs | awk 'length($0) > 256' | wc -l)" -gt 0

# zdlast.after holds a day number later than the log's last date.
after_is_later() {
  local day last
  day=$(od -An -tu2 -N2 "$board/zdlast.after" | tr -d ' ')
  last=$(grep -a '^[0-9][0-9]/' "$board/ACTIVITY.LOG" | tail -n 1 | awk '{
           split($1, d, "/"); y = d[3] + (d[3] < 80 ? 2000 : 1900); m = d[1] + 0; dd = d[2] + 0
           # days since 1 January 1900 (1900 was no leap year)
           n = 0; for (yr = 1900; yr < y; yr++) n += (yr % 4 == 0 && (yr % 100 != 0 || yr % 400 == 0)) ? 366 : 365
           split("31 28 31 30 31 30 31 31 30 31 30 31", ml, " ")
           if (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ml[2] = 29
           for (i = 1; i < m; i++) n += ml[i]
           print n + dd - 1 }')
  [ "$(stat -c %s "$board/zdlast.after")" -eq 6 ] && [ "$day" -gt "$last" ]
}
check "zdlast.after is a 6-byte stamp after the last log line" after_is_later

# A board with more areas than two digits can number: the default count asked for
# by name gives the default board, and the checks of the lists and the slice
# hold on the wider board too (the functions above read $board).
mv "$board" "$tmp/fifty"
"$gen" --dir "$board" --lines $lines --seed 7 --areas 50 >/dev/null
digest "$board" >"$tmp/fifty.sum"
check "--areas 50 gives the default board" cmp -s "$tmp/first.sum" "$tmp/fifty.sum"
rm -rf "$board"
"$gen" --dir "$board" --lines $lines --seed 7 --areas 120 >/dev/null
check "board.info gives the number of areas" test "$(info areas)" -eq 120
check "there are 120 areas" test "$(ls -d "$board"/areas/AREA* | wc -l)" -eq 120
check "the area list names them and the two offline lines" test "$(wc -l <"$board/AREAS.LST")" -eq 122
check "the first 50 areas are those of the default board" \
  bash -c 'for a in "$1"/pristine/AREA*; do cmp -s "$a/files.bbs" "$2/pristine/${a##*/}/files.bbs" || exit 1; done' \
  _ "$tmp/fifty" "$board"
check "wide board: lists have about 500 lines with a 13-column name field" lists_ok
check "wide board: names are unique over the board" names_unique
expected_rewrites >"$tmp/expected.lst"
check "wide board: REWRITES.LST lists the counters the slice raises, in order" \
  bash -c 'tr -d "\r" <"$1" | cmp -s - "$2"' _ "$board/REWRITES.LST" "$tmp/expected.lst"
check "wide board: downloads reach the areas past 99" grep -q '/AREA1[0-9][0-9]' "$board/REWRITES.LST"
"$gen" --dir "$board" --lines $lines --seed 7 --areas 120 --log-only "$tmp/wide.log" >/dev/null
check "wide board: a log written alone equals the board's" cmp -s "$tmp/wide.log" "$board/ACTIVITY.LOG"
check "--areas refuses 0" bash -c '! "$1" --dir "$2" --areas 0 2>/dev/null' _ "$gen" "$tmp/none"

# The hot-file board of scenario 5: 18 files in 6 areas, counters at [00], a
# log whose every line after the first sends one of them, and HOT.EXPECT
# giving what each counter should read after one run over it.
hot=$tmp/hot
"$gen" --dir "$hot" --hot-sends 2000 --seed 7 >/dev/null
digest "$hot" >"$tmp/hot-first.sum"
rm -rf "$hot"
"$gen" --dir "$hot" --hot-sends 2000 --seed 7 >/dev/null
digest "$hot" >"$tmp/hot-second.sum"
check "hot board: same seed, same bytes" cmp -s "$tmp/hot-first.sum" "$tmp/hot-second.sum"
for file in HOT.LOG ZANDREL.CFG AREAS.LST areas/AREA01/files.bbs areas/AREA06/files.bbs; do
  check "hot board: $file has CR LF lines only" crlf_only "$hot/$file"
done
check "hot board: stamps are valid and rising" stamps_rise "$hot/HOT.LOG"
check "hot board: the log opens, then holds the sends asked for" \
  test "$(wc -l <"$hot/HOT.LOG") $(grep -c ' Sent ' "$hot/HOT.LOG")" = "2001 2000"
check "hot board: hot.info gives the sends, files and areas" \
  test "$(sed -n 's/^sends=//p; s/^files=//p; s/^areas=//p' "$hot/hot.info" | tr '\n' ' ')" = "2000 6 18 "
hot_lists_ok() {
  local list
  [ "$(ls -d "$hot"/areas/AREA* | wc -l)" -eq 6 ] || return 1
  for list in "$hot"/areas/AREA*/files.bbs; do
    # A title line, then three entries: a name in the 13-column field, "[00]".
    awk 'NR == 1 { if ($0 !~ /^-- Area /) exit 1; next }
         { if (substr($0, 14, 5) != "[00] " || index(substr($0, 1, 12), " ") == 1) exit 1 }
         END { if (NR != 4) exit 1 }' "$list" || return 1
  done
}
check "hot board: 6 lists of 3 entries each, counters at [00]" hot_lists_ok
check "hot board: the pristine copy equals the areas" diff -r -q "$hot/areas" "$hot/pristine"
# Counted here from the log and the lists: each send's name, and the area
# whose list holds it.
hot_counts() {
  awk -v hot="$hot" '
    BEGIN {
      for (a = 1; a <= 6; a++) {
        area = sprintf("AREA%02d", a)
        list = hot "/areas/" area "/files.bbs"
        while ((getline line < list) > 0) {
          split(line, w, " ")
          if (line !~ /^-- /) { where[w[1]] = area; order[++count] = w[1] }
        }
      }
    }
    { sub(/\r$/, ""); for (i = 1; i < NF; i++) if ($i == "Sent") sends[$(i + 1)]++ }
    END {
      for (i = 1; i <= count; i++) print where[order[i]], order[i], sends[order[i]] + 0
      for (name in sends) if (!(name in where)) print "unlisted", name
    }' "$hot/HOT.LOG"
}
hot_counts >"$tmp/hot.expect"
check "hot board: HOT.EXPECT counts each listed file's sends, and only listed files are sent" \
  cmp -s "$tmp/hot.expect" "$hot/HOT.EXPECT"
check "hot board: every file is sent" \
  bash -c 'awk "\$3 == 0 { exit 1 }" "$1/HOT.EXPECT"' _ "$hot"

echo "generator check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
