#!/usr/bin/env bash
# Without a command line the player opens the file named like itself: its
# path with ".kst" appended, or with a three-letter extension replaced by
# "kst". The copies of the player here find such a file beside them; it is
# no publication, so the run still ends with the message and status 1, but
# the file must have been read (its access time moves on).
# Arguments: the player, a scratch folder.
set -u
player=$1
scratch=$2/e2e_default_path
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*"; [ -f "$scratch/transcript" ] && cat "$scratch/transcript"; exit 1; }

run_copy() {  # program name, expected publication name
  local program=$scratch/$1 book=$scratch/$2
  cp "$player" "$program"
  printf 'KST header that is not one' >"$book"
  touch -a -d '2001-01-01 00:00:00' "$book"
  local before
  before=$(stat -c %X "$book")
  KST_PLATFORM=headless KST_HEADLESS_TRANSCRIPT="$scratch/transcript" "$program"
  local status=$?
  [ "$status" -eq 1 ] || fail "$1: exit status $status, expected 1"
  grep -q '"event":"messagebox","text":"Cannot find publication file!!","caption":"KST"' "$scratch/transcript" ||
    fail "$1: no message box"
  # relatime moves an access time older than the change time on the next read.
  [ "$(stat -c %X "$book")" != "$before" ] || fail "$1: $2 was not read"
  rm -f "$program" "$book"
}

run_copy reader reader.kst
run_copy READER.EXE READER.kst

# Nothing beside the program: the default path names no file.
cp "$player" "$scratch/lonely"
KST_PLATFORM=headless KST_HEADLESS_TRANSCRIPT="$scratch/transcript" "$scratch/lonely"
status=$?
[ "$status" -eq 1 ] || fail "lonely: exit status $status, expected 1"
grep -q '"text":"Cannot find publication file!!"' "$scratch/transcript" || fail "lonely: no message box"
rm -f "$scratch/lonely"
echo PASS
