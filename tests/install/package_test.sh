#!/bin/sh
# Builds the Debian package from the build folder, unpacks it into a private
# temporary folder and checks the program found there: the install form and
# resources it sees (install_probe), and that it starts and keeps running on
# the offscreen platform until it is stopped.
#   package_test.sh <build folder> <install_probe>
set -eu
build=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/pkg/quorvix_*.deb)
echo "package $(basename "$deb")"
dpkg-deb -f "$deb" Depends
dpkg-deb -x "$deb" "$work/root"

for f in usr/lib/quorvix/Quorvix usr/lib/quorvix/quorvix.folder usr/bin/quorvix \
         usr/share/applications/quorvix.desktop usr/share/icons/hicolor/64x64/apps/quorvix.png \
         usr/lib/udev/rules.d/70-korvane-hid.rules; do
  [ -e "$work/root/$f" ] || { echo "FAIL: $f is not in the package"; exit 1; }
done
grep -q 'TAG+="uaccess"' "$work/root/usr/lib/udev/rules.d/70-korvane-hid.rules" ||
  { echo "FAIL: the udev rule grants no seat access"; exit 1; }
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || { echo "FAIL: no postinst"; exit 1; }

program="$work/root/usr/lib/quorvix/Quorvix"
"$probe" "$program" | tee "$work/probe.log"
grep -qx 'install form 2' "$work/probe.log" || { echo "FAIL: not install form 2"; exit 1; }

# Started from its own folder by the link in bin, the program comes up and stays
# up; it keeps its settings file in the current folder, a private one here.
mkdir "$work/cwd"
cd "$work/cwd"
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$work/root/usr/bin/quorvix" >"$work/run.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  cat "$work/run.log"
  echo "FAIL: the unpacked program ended by itself with status $status"
  exit 1
fi
echo PASS
