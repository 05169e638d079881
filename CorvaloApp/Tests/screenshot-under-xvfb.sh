#!/usr/bin/env bash
# Runs the application under a virtual X server with a file from its command line, waits
# for its document window, writes the screen to a PNG for people to look at (never
# compared), then ends the application with SIGTERM and expects a clean exit.
# usage: screenshot-under-xvfb.sh <Corvalo> <output.png> <source dir>
# CORVALO_SCREENSHOT_PICTURE names another file to open.
set -euo pipefail
app=$1
out=$2
source_dir=$3
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A picture to open: a 64 x 64 gradient (red to the right, green downwards), written here.
picture="${CORVALO_SCREENSHOT_PICTURE:-$work/Gradient.png}"
if [ ! -f "$picture" ]; then
  /usr/bin/python3 - "$picture" <<'PY'
import struct, sys, zlib
w = h = 64
rows = b"".join(b"\0" + b"".join(bytes((x * 4, y * 4, 0)) for x in range(w)) for y in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
fi

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
# This version's what's-new window counts as seen, so the document window is what shows.
/usr/bin/python3 -c 'import plistlib, sys; plistlib.dump({"What'"'"'s New Presented": "2.3"}, open(sys.argv[1], "wb"), fmt=plistlib.FMT_BINARY)' \
  "$XDG_CONFIG_HOME/com.quorvin-it.Corvalo.plist"
unset QT_QPA_PLATFORM
# Sanitizer builds: third-party exit-time allocations only.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source_dir/CorvaloApp/Tests/lsan-suppressions.txt"

bash "$source_dir/scripts/with-xvfb" --screen 1280x800x24 bash -s "$app" "$picture" "$work/screen.xwd" <<'INNER'
set -euo pipefail
app=$1; picture=$2; shot=$3
"$app" "$picture" &
pid=$!
# The document window carries the file's name in its title.
name=$(basename "${picture%.*}")
for _ in $(seq 1 600); do
  if xwininfo -root -tree 2>/dev/null | grep -q "\"$name"; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then echo "the application ended early" >&2; exit 1; fi
  sleep 0.1
done
xwininfo -root -tree | grep -q "\"$name" || { echo "no document window appeared" >&2; kill "$pid"; exit 1; }
sleep 1
xwd -root -silent -out "$shot"
kill -TERM "$pid"
wait "$pid"
INNER

# XWD (24- or 32-bit ZPixmap, as Xvfb writes it at depth 24) to PNG.
/usr/bin/python3 - "$work/screen.xwd" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height, bpp, bytes_per_line, ncolors = fields[0], fields[4], fields[5], fields[11], fields[12], fields[19]
byte_order = fields[7]
pixels = data[header_size + ncolors * 12:]
if bpp not in (24, 32):
    sys.exit("unexpected XWD pixel size %d" % bpp)
step = bpp // 8
rows = bytearray()
for y in range(height):
    line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
    rows.append(0)
    for x in range(width):
        px = line[step * x:step * x + step]
        if byte_order != 0:
            px = px[::-1]
        rows += bytes((px[2], px[1], px[0]))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[2], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))
PY
echo "screenshot: $out"
