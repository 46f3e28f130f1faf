#!/usr/bin/env bash
# The sample publication in the real program: its pages appear centred in
# the right window, the margins in each page's colour, the chapter with its
# own window opens it at its size and Alt+F4 closes that window alone, and
# the close box asks to exit when the publication says so (the exit page is
# shown, then the program quits). A second publication without those flags
# swallows the close box and Escape.
# Arguments: the player, a scratch folder.
set -u
player=$1
scratch=$2/e2e_views_sample
root=$(cd "$(dirname "$0")/../.." && pwd)
make_sample=$(dirname "$player")/../samples/make_sample
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*"; [ -f "$scratch/transcript" ] && cat "$scratch/transcript"; exit 1; }
[ -x "$make_sample" ] || fail "no make_sample beside the player"
"$make_sample" "$scratch/sample.kst" "$root/samples/sample.txt" || fail "make_sample"

# pixel FILE X Y: the RGB hex of one pixel; size FILE: WIDTHxHEIGHT.
png() {
  python3 - "$@" <<'PY'
import sys, zlib, struct
path = sys.argv[2]
data = open(path, 'rb').read()
pos, idat, w, h = 8, b'', 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and colour == 2
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
if sys.argv[1] == 'size':
    print('%dx%d' % (w, h)); sys.exit(0)
raw = zlib.decompress(idat)
stride = w * 3
rows, prev, i = [], bytearray(stride), 0
for _ in range(h):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - 3] if x >= 3 else 0
        b = prev[x]
        c = prev[x - 3] if x >= 3 else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
x, y = int(sys.argv[3]), int(sys.argv[4])
print('%02x%02x%02x' % tuple(rows[y][x * 3:x * 3 + 3]))
PY
}
expect_pixel() {  # file x y rgb
  local got
  got=$(png pixel "$scratch/$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$1 at ($2,$3): $got, expected $4"
}
# A page of W x H centred in a client area: margins in the page colour,
# the page white (no object covers it), the edges where they belong.
expect_centred() {  # file page-width page-height colour
  local size cw ch ox oy
  size=$(png size "$scratch/$1")
  cw=${size%x*}
  ch=${size#*x}
  ox=$(((cw - $2) / 2))
  oy=$(((ch - $3) / 2))
  expect_pixel "$1" 0 0 "$4"
  expect_pixel "$1" $((cw - 1)) $((ch - 1)) "$4"
  expect_pixel "$1" $((ox - 1)) $((oy + 5)) "$4"
  expect_pixel "$1" "$ox" "$oy" ffffff
  expect_pixel "$1" $((ox + $2 - 1)) $((oy + $3 - 1)) ffffff
  expect_pixel "$1" $((ox + $2)) $((oy + 5)) "$4"
  expect_pixel "$1" $((ox + 5)) $((oy + $3)) "$4"
}

cat >"$scratch/script" <<S
wait 1000
capture $scratch/p1.png
wait 3000
capture $scratch/p2.png
wait 3000
capture $scratch/c3.png Chapter two
wait 3000
capture $scratch/c4.png Chapter two
key ALT down
key F4
key ALT up
wait 1000
capture $scratch/p5.png
close
wait 1000
capture $scratch/exit.png
S
KST_PLATFORM=headless KST_HEADLESS_SCRIPT="$scratch/script" KST_HEADLESS_TRANSCRIPT="$scratch/transcript" \
  KST_HEADLESS_LIMIT=60000 "$player" "$scratch/sample.kst" >"$scratch/out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
tr=$scratch/transcript

main=$(grep '"event":"window","hwnd":[0-9]*,"class":"KST_VIEW_CLASS"' "$tr" | head -1 | sed 's/.*"hwnd":\([0-9]*\).*/\1/')
[ -n "$main" ] || fail "no main view window"
grep -q "\"event\":\"show\",\"hwnd\":$main,\"visible\":true" "$tr" || fail "the main view is not shown"

expect_centred p1.png 640 480 3060c0
expect_centred p2.png 600 400 40a040
[ "$(png size "$scratch/c3.png")" = "500x400" ] || fail "chapter window client $(png size "$scratch/c3.png")"
expect_centred c3.png 400 300 c04040
expect_centred c4.png 360 240 d0a020

# Alt+F4 closed the chapter window once; the main view went on.
[ "$(grep -c '"event":"destroy","hwnd":[0-9]*,"class":"KST_VIEW_CLASS","title":"Chapter two"' "$tr")" -eq 1 ] ||
  fail "the chapter window was not closed once"
# Its queued move went with it: the main view still shows the second page.
expect_centred p5.png 600 400 40a040

# The close box asked to exit: the exit page, then the quit after its 4 s.
expect_centred exit.png 320 240 404040
exit_t=$(grep '"event":"exit"' "$tr" | sed 's/.*"t":\([0-9]*\).*/\1/')
close_t=$((10000 + 1000 + 3000 + 3000 + 3000 + 1000))
[ "$exit_t" -ge $((close_t + 4000)) ] && [ "$exit_t" -lt $((close_t + 5000)) ] || fail "exit at $exit_t"

# Without flags 0x10 and 0x20 the close box and Escape do nothing.
sed -e 's/flags=0x34/flags=0x4/' "$root/samples/sample.txt" >"$scratch/quiet.txt"
"$make_sample" "$scratch/quiet.kst" "$scratch/quiet.txt" || fail "make_sample quiet"
cat >"$scratch/script" <<S
wait 500
close
key ESCAPE
wait 1500
capture $scratch/q1.png
S
KST_PLATFORM=headless KST_HEADLESS_SCRIPT="$scratch/script" KST_HEADLESS_TRANSCRIPT="$scratch/transcript" \
  KST_HEADLESS_LIMIT=2500 "$player" "$scratch/quiet.kst" >"$scratch/out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "quiet: exit status $status"
grep -q '"event":"limit"' "$scratch/transcript" || fail "quiet: ended before the limit"
expect_centred q1.png 640 480 3060c0

# With Escape allowed (0x10) it asks to exit: the exit page comes.
sed -e 's/flags=0x34/flags=0x14/' "$root/samples/sample.txt" >"$scratch/escape.txt"
"$make_sample" "$scratch/escape.kst" "$scratch/escape.txt" || fail "make_sample escape"
cat >"$scratch/script" <<S
wait 500
key ESCAPE
wait 500
capture $scratch/e1.png
S
KST_PLATFORM=headless KST_HEADLESS_SCRIPT="$scratch/script" KST_HEADLESS_TRANSCRIPT="$scratch/transcript" \
  KST_HEADLESS_LIMIT=20000 "$player" "$scratch/escape.kst" >"$scratch/out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "escape: exit status $status"
expect_centred e1.png 320 240 404040
grep -q '"event":"limit"' "$scratch/transcript" && fail "escape: no quit after the exit page"
echo PASS
