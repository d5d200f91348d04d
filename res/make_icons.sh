#!/usr/bin/env bash
# Draws the program's icons into res/image (ImageMagick). Each icon is a
# rounded tile in a colour of its group with a short sign on it; the files
# are kept in the repository, so this runs only when an icon changes.
set -euo pipefail
cd "$(dirname "$0")/image"

icon() {  # file colour sign
  local file=$1 colour=$2 sign=$3
  convert -size 32x32 xc:none -fill "$colour" -draw "roundrectangle 1,1 30,30 6,6" \
    -fill white -font DejaVu-Sans-Bold -pointsize 14 -gravity center -annotate +0+0 "$sign" \
    -define icon:auto-resize=32,16 "$file"
}

icon select.ico '#2e8b57' '✓'
icon unselect.ico '#808080' '○'
icon sel.ico '#1e90ff' '●'
convert -size 32x32 xc:none -define icon:auto-resize=32,16 blank.ico
icon language.ico '#6a5acd' 'Aa'
icon help_file.ico '#1e90ff' '?'
icon chip.ico '#556b2f' 'IC'
icon program.ico '#4682b4' 'EXE'
icon file.ico '#708090' 'F'
icon edit_file.ico '#708090' 'F✎'
icon load.ico '#daa520' '↥'
icon reload.ico '#2e8b57' '↻'
icon save_cfg.ico '#1e90ff' '↧'
icon remove.ico '#c80000' '✕'
icon setting.ico '#696969' '⚙'
icon start.ico '#00a000' '▶'
icon rf_test.ico '#ff6400' 'RF'
icon amp.ico '#8b008b' 'dB'
icon right_rota.ico '#4169e1' '↷'
icon suitable.ico '#00a000' 'OK'
icon prohibit.ico '#c80000' '⊘'
icon pdf_file.ico '#b22222' 'PDF'
icon data_file.ico '#008b8b' 'D'
icon warn.ico '#ff8c00' '!'
icon rssi.ico '#20b2aa' 'dBm'
icon open.ico '#00a000' '⏻'
icon close.ico '#c80000' '⏻'
icon data.ico '#0064ff' '+'
icon edit_data.ico '#0064ff' '✎'
icon sort.ico '#808000' '⇅'
icon usb_set.ico '#ff6400' 'USB'
icon param.ico '#696969' 'P'
icon run.ico '#ff6400' '■'
icon trans.ico '#0064ff' '⇄'
icon left_rota.ico '#4169e1' '↶'
icon narrow.ico '#808080' '⇲'
# The logo is drawn at 64 px, the size of its place in the about dialog, and
# carries 48, 32 and 16 px copies for the window icon and the task bar.
convert -size 64x64 xc:none -fill '#003c78' -draw "roundrectangle 2,2 61,61 12,12" \
  -fill white -font DejaVu-Sans-Bold -pointsize 28 -gravity center -annotate +0+0 'Q' \
  -define icon:auto-resize=64,48,32,16 logo.ico
convert -size 64x64 xc:none -fill '#003c78' -draw "roundrectangle 2,2 61,61 12,12" \
  -fill white -font DejaVu-Sans-Bold -pointsize 22 -gravity center -annotate +0+0 'KV' korvane.png
