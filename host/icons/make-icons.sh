#!/usr/bin/env bash
# Draws the application icon (a study-timer dial on a rounded tile) and writes every size the
# platforms need. The outputs are committed; run this again only to change the artwork.
# Needs ImageMagick's convert and python3.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A filled ring segment as polygon points: centre x y, inner and outer radius, start and end angle
# (degrees, clockwise from three o'clock). Stroked arcs come out closed by a chord, so fill instead.
ring_segment() {
  awk -v cx="$1" -v cy="$2" -v r0="$3" -v r1="$4" -v a0="$5" -v a1="$6" 'BEGIN {
    pi = atan2(0, -1); n = 96; out = ""
    for (i = 0; i <= n; i++) { a = (a0 + (a1 - a0) * i / n) * pi / 180
      out = out sprintf("%.2f,%.2f ", cx + r1 * cos(a), cy + r1 * sin(a)) }
    for (i = n; i >= 0; i--) { a = (a0 + (a1 - a0) * i / n) * pi / 180
      out = out sprintf("%.2f,%.2f ", cx + r0 * cos(a), cy + r0 * sin(a)) }
    print out }'
}

# Master artwork at 1024 px: indigo tile, pale dial, amber progress arc, a hand and a centre dot.
"$convert" -size 1024x1024 gradient:'#4338ca-#1e1b4b' \
  \( -size 1024x1024 xc:black -fill white -draw 'roundrectangle 48,48 975,975 210,210' \) \
  -alpha off -compose CopyOpacity -composite \
  -compose Over \
  -fill none -stroke '#e0e7ff' -strokewidth 64 -draw 'circle 512,540 512,260' \
  -stroke none -fill '#fbbf24' -draw "polygon $(ring_segment 512 540 248 312 -90 150)" \
  -fill none \
  -stroke '#e0e7ff' -strokewidth 44 -draw 'line 512,540 512,360' \
  -stroke none -fill '#fbbf24' -draw 'circle 512,540 512,592' \
  -fill '#e0e7ff' -draw 'roundrectangle 452,150 572,214 24,24' \
  "$work/master.png"

png() { # size output
  "$convert" "$work/master.png" -filter Lanczos -resize "$1x$1" -strip \
    -define png:color-type=6 -define png:bit-depth=8 "PNG32:$2"
}
png 32 32x32.png
png 128 128x128.png
png 256 128x128@2x.png
for s in 16 24 48 64 256 512 1024; do png "$s" "$work/$s.png"; done
cp 32x32.png "$work/32.png"
cp 128x128.png "$work/128.png"

# icon.ico: PNG images in the order the executable's icon group lists them (32 first). icon.icns:
# the PNG-based entries. Both containers are simple enough to write directly.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def read(s):
    with open(f"{work}/{s}.png", "rb") as f:
        return f.read()
sizes = [32, 16, 24, 48, 64, 256]
images = [read(s) for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, images):
    d = 0 if s >= 256 else s
    out += struct.pack("<BBBBHHII", d, d, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("icon.ico", "wb") as f:
    f.write(out + b"".join(images))

entries = [(b"ic11", 32), (b"ic12", 64), (b"ic07", 128), (b"ic13", 256), (b"ic08", 256),
           (b"ic14", 512), (b"ic09", 512), (b"ic10", 1024)]
body = b"".join(t + struct.pack(">I", 8 + len(read(s))) + read(s) for t, s in entries)
with open("icon.icns", "wb") as f:
    f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
