#!/bin/sh
# The tool as its own process, under an X server with the emulator preloaded:
# an exported file finds its own block and completes a test at a press of
# its button; an unconfigured or damaged one refuses to start.
#   tessaro_process_test.sh <Tessaro> <make_configured_tool> <emulator library> <device set>
# Run it under xvfb-run.
set -u
tool=$1 make_tool=$2 sim_lib=$3 devices=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaro-process-XXXXXX") || exit 1
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# Starts a tool over the emulated devices; its transcript goes to $work/$2.
start() {
    LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 LD_PRELOAD="$sim_lib" KORVANE_SIM_DEVICES="$devices" \
        KORVANE_SIM_TRANSCRIPT="$work/$2" "$1" >"$work/$2.out" 2>&1 &
    pid=$!
}
stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
# Waits up to $2 tenths of a second for a window named $1 (a loaded machine
# can take several seconds to start a program under Xvfb).
window() {
    i=0
    while [ $i -lt "$2" ]; do
        w=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

"$make_tool" "$tool" "$work/Exported" || fail "cannot export"
cp "$work/Exported" "$work/Damaged"
printf '\125' | dd of="$work/Damaged" bs=1 seek=100 conv=notrunc 2>/dev/null

for refused in "$tool" "$work/Damaged"; do
    start "$refused" refused.transcript
    window "Load verification" 300 >/dev/null || fail "$refused: no refusal box"
    window "Line test" 5 >/dev/null && fail "$refused: the test window opened"
    [ -s "$work/refused.transcript" ] && fail "$refused: a device was touched"
    stop
done

start "$work/Exported" run.transcript
w=$(window "Line test" 300) || fail "the exported tool did not open its window"
xdotool windowfocus "$w" 2>/dev/null
xdotool key --window "$w" space
i=0
while [ $i -lt 300 ]; do
    grep -q "^< .* 0A 31 1B 7A 09 F6 00" "$work/run.transcript" 2>/dev/null && break
    sleep 0.1
    i=$((i + 1))
done
grep -q "^> .*0A 51 00 1A 2B" "$work/run.transcript" || fail "no vendor id written"
grep -q "^> .*0A 53 00" "$work/run.transcript" || fail "no restart"
grep -q "^< .* 0A 31 1B 7A 09 F6 00" "$work/run.transcript" || fail "carrier not accepted"
stop
echo "PASS"
