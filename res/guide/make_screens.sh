#!/usr/bin/env bash
# Takes the guides' screenshots from the running programs: Quorvix's two pages
# and an exported Tessaro, in Chinese (zh) and English (en), over the device
# emulator's default devices on a virtual display. Writes res/guide/img/*.png.
#   make_screens.sh <build folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$here/img"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export KORVANE_SIM_DEVICES="$root/sim/devices/default.json"
sim_lib="$build/sim/libhidapi-korvane-sim.so"

shots() {  # language (0 zh, 1 en), suffix
  local lang=$1 sfx=$2 run="$tmp/run$1"
  mkdir -p "$run"
  cat >"$run/Quorvix.temp" <<JSON
{ "language": $lang, "fun_face": 0, "usb_tr_vid": 9354, "usb_ds_vid": 9354 }
JSON
  cat >"$tmp/shoot.sh" <<SH
set -e
cd "$run"
LD_PRELOAD="$sim_lib" "$build/app/Quorvix" &
pid=\$!
sleep 4
xdotool key ctrl+alt+t; sleep 1.5
import -window root "$here/img/trans_$sfx.png"
xdotool key ctrl+alt+u; sleep 1.5
import -window root "$here/img/usb_set_$sfx.png"
kill \$pid
"$build/tests/tessaro/make_configured_tool" "$build/res/file/Tessaro" "$run/Tessaro" \
  \$( [ $lang = 0 ] && echo chinese )
LD_PRELOAD="$sim_lib" "$run/Tessaro" &
pid=\$!
sleep 3
import -window root "$here/img/tessaro_$sfx.png"
kill \$pid
SH
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1100x760x24" sh "$tmp/shoot.sh"
}
shots 0 zh
shots 1 en
# Trim the empty desktop around the windows.
for f in "$here"/img/*.png; do convert "$f" -trim +repage "$f"; done
