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
export QT_QPA_PLATFORM=xcb
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export KORVANE_SIM_DEVICES="$root/sim/devices/default.json"
sim_lib="$build/sim/libhidapi-korvane-sim.so"

# Grabs the program's top window once it has settled.
grab() {  # window name, png
  local win
  win=$(xdotool search --onlyvisible --name "$1" | tail -1)
  import -window "$win" "$2"
}

shots() {  # language (0 zh, 1 en), suffix
  local lang=$1 sfx=$2 run="$tmp/run$1"
  mkdir -p "$run"
  # The transfer page with a device open and a few reports logged.
  "$build/tests/pages/trans_screens" "$tmp/screen.png" "$lang"
  convert "$tmp/screen.png" -crop 1200x760+20+20 +repage "$here/img/trans_$sfx.png"
  # The device-set page of the program itself, opened on it by its settings file.
  cat >"$run/Quorvix.temp" <<JSON
{ "language": $lang, "fun_face": 1, "usb_ds_vid": 9354 }
JSON
  (cd "$run" && LD_PRELOAD="$sim_lib" timeout 8 "$build/app/Quorvix" &
   sleep 5; grab Quorvix "$here/img/usb_set_$sfx.png"; wait) || true
  local extra=""
  if [ "$lang" = 0 ]; then extra=chinese; fi
  "$build/tests/tessaro/make_configured_tool" "$build/res/file/Tessaro" "$run/Tessaro" $extra
  (cd "$run" && LD_PRELOAD="$sim_lib" timeout 6 "$run/Tessaro" &
   sleep 3; grab "" "$here/img/tessaro_$sfx.png"; wait) || true
}
if [ -z "${QV_SCREENS_DISPLAY:-}" ]; then
  # Start again on a virtual display of its own.
  QV_SCREENS_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" "$@"
fi
shots 0 zh
shots 1 en
