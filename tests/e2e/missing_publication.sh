#!/usr/bin/env bash
# A path that names no publication: the player says "Cannot find publication
# file!!" (caption "KST"), the reader answers it, and the run ends with
# status 1. Arguments: the player, a scratch folder.
set -u
player=$1
scratch=$2/e2e_missing_publication
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*"; [ -f "$scratch/transcript" ] && cat "$scratch/transcript"; exit 1; }

printf 'answer OK\n' >"$scratch/script"
KST_PLATFORM=headless KST_HEADLESS_SCRIPT="$scratch/script" KST_HEADLESS_TRANSCRIPT="$scratch/transcript" \
  "$player" "$scratch/no such book.kst"
status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -q '"event":"messagebox","text":"Cannot find publication file!!","caption":"KST","flags":48,"answer":1' \
  "$scratch/transcript" || fail "no message box"
[ "$(grep -c '"event":"messagebox"' "$scratch/transcript")" -eq 1 ] || fail "more than one message box"
grep -q '"event":"exit","status":1' "$scratch/transcript" || fail "no exit line with status 1"
# No window is left showing: the run ended before the first page.
if grep -q '"event":"show".*"visible":true' "$scratch/transcript"; then fail "a window was shown"; fi

# A file that is there but is no publication reads as missing too.
printf 'not a publication' >"$scratch/garbage.kst"
KST_PLATFORM=headless KST_HEADLESS_TRANSCRIPT="$scratch/transcript2" "$player" "$scratch/garbage.kst"
status=$?
[ "$status" -eq 1 ] || fail "garbage file: exit status $status, expected 1"
grep -q '"text":"Cannot find publication file!!"' "$scratch/transcript2" || fail "garbage file: no message box"
echo PASS
