#!/usr/bin/env bash
# check-package.sh: builds the Debian package (scripts/package.sh) and checks it
# as a sysop would meet it: what it installs and where, what it depends on,
# lintian and mandoc on it, and the packaged program, unpacked (not installed),
# run on a fresh copy of the sample board.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$PWD/$(scripts/package.sh)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zandrel-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package check: $*" >&2
  exit 1
}

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zandrel_${version}_${arch}.deb" ] || fail "file name $(basename "$deb") for version $version on $arch"
[ "$(dpkg-deb -f "$deb" Package)" = zandrel ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture $(dpkg-deb -f "$deb" Architecture)"

# Exactly these files, owned by root, with the program executable and the
# rest readable by all; no test program, library or build leftover. The
# sample settings lie beside the sample board they name.
contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $1, $2, $6}' <<<"$contents" | sort)
expected=$(sort <<'EOF'
-rw-r--r-- root/root ./usr/share/doc/zandrel/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/zandrel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/zandrel/copyright
-rw-r--r-- root/root ./usr/share/doc/zandrel/examples/ZANDREL.CFG
-rw-r--r-- root/root ./usr/share/doc/zandrel/examples/BBS/ACTIVITY.LOG
-rw-r--r-- root/root ./usr/share/doc/zandrel/examples/BBS/AREAS.LST
-rw-r--r-- root/root ./usr/share/doc/zandrel/examples/BBS/FILES/GAMES/files.bbs
-rw-r--r-- root/root ./usr/share/doc/zandrel/examples/BBS/FILES/TEXTS/Files.Bbs
-rw-r--r-- root/root ./usr/share/doc/zandrel/examples/BBS/FILES/UTILS/FILES.BBS
-rw-r--r-- root/root ./usr/share/man/man1/zandrel.1.gz
-rwxr-xr-x root/root ./usr/bin/zandrel
EOF
)
[ "$files" = "$expected" ] || fail "$(printf 'contents differ from what is expected:\n%s\n' "$contents")"

# The program links curses and the C and C++ runtimes; each must be named.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libc6 libncursesw6 libtinfo6 libstdc++6; do
  grep -Fqx "$library" <<<"$depended" || fail "Depends lacks $library: $depends"
done
echo "Depends: $depends"

# lintian prints nothing for a clean package; any error or warning fails.
lintian --fail-on error,warning --info "$deb"

# The page as packaged: lint-clean, and naming the package's version.
dpkg-deb -x "$deb" "$scratch/root"
page=$scratch/root/usr/share/man/man1/zandrel.1.gz
mandoc -Tlint "$page"
# Read whole before it is searched: grep -q leaves at the first match, and
# under pipefail a zcat still writing then fails the pipe with SIGPIPE.
page_text=$(zcat "$page")
grep -q "^\.TH ZANDREL 1 .*\"Zandrel $version\"" <<<"$page_text" || fail "the manual page does not name version $version"
zcmp "$scratch/root/usr/share/doc/zandrel/README.md.gz" README.md || fail "the packaged README differs from README.md"
# Compressed as gzip -n does: no file name and no time in the header (flag
# byte 3 without FNAME, bytes 4-7 zero), so the same sources give the same package.
for gz in "$page" "$scratch"/root/usr/share/doc/zandrel/*.gz; do
  header=$(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ')
  [ $(($(cut -d' ' -f2 <<<"$header") & 8)) -eq 0 ] && [ "$(cut -d' ' -f3- <<<"$header")" = "0 0 0 0" ] ||
    fail "$(basename "$gz") carries a name or a time"
done

# The packaged program on a fresh copy of the sample board, the way
# scripts/demo.sh runs it: settings and stamp in ZANDREL_HOME, drive C: mapped
# to the board's parent.
program=$scratch/root/usr/bin/zandrel
cp -r examples/board "$scratch/BBS"
# The days since 1 January 1900, as the stamp counts them, of the local date.
day_number() { echo $((($(date -u -d "$(date +%F)" +%s) - $(date -u -d 1900-01-01 +%s)) / 86400)); }
first_day=$(day_number)
status=0
(cd "$scratch/BBS" && ZANDREL_HOME="$scratch/BBS" ZANDREL_DRIVE_C="$scratch" "$program" </dev/null) \
  >"$scratch/run.out" || status=$?
[ "$status" -eq 0 ] || fail "the run exited with $status: $(cat "$scratch/run.out")"
! grep -q $'\e' "$scratch/run.out" || fail "escape sequences in output that is no terminal"
# Each raised line is echoed, a blank before it, ahead of the four-line report.
raised=$(head -n -4 "$scratch/run.out" | grep -c '^ [^ ]' || true)
[ "$raised" -gt 0 ] || fail "the run raised no counter"
tail -n 4 "$scratch/run.out" >"$scratch/report"
printf '\n Zandrel %s \n\n %s Files Updated ....\n' "$version" "$raised" >"$scratch/expected"
# The banner's wording after the version is the program's own.
sed -i '2s/^\( Zandrel [^ ]*\) .*/\1 /' "$scratch/report"
cmp -s "$scratch/report" "$scratch/expected" || fail "$(printf 'closing report:\n%s\n' "$(tail -n 4 "$scratch/run.out")")"
# The stamp is kept in ZANDREL_HOME and holds the day the run ended: its first
# two bytes count the days since 1 January 1900, low byte first. A run that
# went past midnight may end on either day.
[ "$(stat -c %s "$scratch/BBS/zdlast.run")" -eq 6 ] || fail "no last-run stamp in ZANDREL_HOME"
read -r low high < <(od -An -tu1 -N2 "$scratch/BBS/zdlast.run")
last_day=$(day_number)
stamped=$((low + 256 * high))
[ "$stamped" -ge "$first_day" ] && [ "$stamped" -le "$last_day" ] ||
  fail "the stamp holds day $stamped, not the day of the run ($first_day to $last_day)"
[ -z "$(find "$scratch/BBS" -iname files.bak)" ] || fail "a files.bak was left behind"
if diff -r -q examples/board/FILES "$scratch/BBS/FILES" >/dev/null; then fail "no list was raised"; fi

# The installed sample settings name the installed sample board: copied
# together, as their comment says, a run can count on them.
cp -r "$scratch/root/usr/share/doc/zandrel/examples" "$scratch/sample"
status=0
ZANDREL_HOME="$scratch/sample" ZANDREL_DRIVE_C="$scratch/sample" "$program" --check >"$scratch/check.out" || status=$?
[ "$status" -eq 0 ] || fail "the installed sample does not check (status $status): $(cat "$scratch/check.out")"

# Without ZANDREL_HOME the program looks beside itself, where an installed
# one finds no settings: the run ends at once, with no stamp left there.
status=0
(cd "$scratch/BBS" && env -u ZANDREL_HOME "$program" >"$scratch/unset.out" </dev/null) || status=$?
[ "$status" -eq 2 ] && [ "$(cat "$scratch/unset.out")" = "Runtime error 002 at 0001:0001." ] ||
  fail "without ZANDREL_HOME: status $status, $(cat "$scratch/unset.out")"
[ ! -e "$scratch/root/usr/bin/zdlast.run" ] || fail "a stamp was left beside the program"

echo "package check: $(basename "$deb") passed ($raised counters raised on the sample board)"
