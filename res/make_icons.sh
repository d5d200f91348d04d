#!/usr/bin/env bash
# Renders the program's icons (res/image/*.ico) from the SVG sources in
# res/image/src: Tango icons (public domain) and a few drawn in Tango's style,
# listed with their meaning in src/icons.txt. Each icon carries a 16 and a
# 32 pixel frame, rendered at its own size. The results are kept in the
# repository, so a build needs no converter; run this after changing a source.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/image"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

while read -r file source _; do
  case "$file" in '' | '#'*) continue ;; esac
  for size in 16 32; do
    rsvg-convert -w "$size" -h "$size" "src/$source" -o "$tmp/$size.png"
  done
  convert "$tmp/16.png" "$tmp/32.png" "$file"
done <src/icons.txt

# The menu's place holder beside an unselected language: empty on purpose.
convert -size 16x16 xc:none "$tmp/16.png"
convert -size 32x32 xc:none "$tmp/32.png"
convert "$tmp/16.png" "$tmp/32.png" blank.ico

# The program's own marks, not from the icon set. The logo is drawn at 64 px,
# the size of its place in the about dialog, and carries 48, 32 and 16 px
# copies for the window icon and the task bar.
convert -size 64x64 xc:none -fill '#003c78' -draw "roundrectangle 2,2 61,61 12,12" \
  -fill white -font DejaVu-Sans-Bold -pointsize 28 -gravity center -annotate +0+0 'Q' \
  -define icon:auto-resize=64,48,32,16 logo.ico
convert -size 64x64 xc:none -fill '#003c78' -draw "roundrectangle 2,2 61,61 12,12" \
  -fill white -font DejaVu-Sans-Bold -pointsize 22 -gravity center -annotate +0+0 'KV' korvane.png
