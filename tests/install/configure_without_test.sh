#!/bin/sh
# A machine without Qt, hidapi or libudev: the project configures with QV7_BUILD_PANEL=OFF and QV7_WITH_HID=OFF, pkg-config
# seeing every package of this machine but hidapi's and udev's, and the HID library is built from the backend
# that needs neither.
# usage: configure_without_test.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/pc"
# pkg-config's own search path, less the packages this machine is pretended not to have.
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    case $(basename "$pc") in
    hidapi*.pc | libudev.pc | udev.pc) ;;
    *) [ -e "$work/pc/$(basename "$pc")" ] || ln -s "$pc" "$work/pc/" ;;
    esac
  done
done
if pkg-config --exists libudev 2>/dev/null && PKG_CONFIG_LIBDIR=$work/pc pkg-config --exists libudev; then
  echo "FAIL: the reduced pkg-config path still finds libudev"
  exit 1
fi
# Qt is left out with the panel; the tests and benchmarks too (GoogleTest and benchmark are not what is asked).
if ! PKG_CONFIG_LIBDIR=$work/pc cmake -S "$src" -B "$work/build" -G Ninja -DQV7_BUILD_PANEL=OFF -DQV7_WITH_HID=OFF \
  -DQV7_BUILD_TESTS=OFF -DQV7_BUILD_BENCH=OFF -DQV7_WERROR=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: configuring without the panel and the HID backend"
  exit 1
fi
if grep -qi 'warning' "$work/configure.log"; then
  cat "$work/configure.log"
  echo "FAIL: the configure step warned"
  exit 1
fi
# The build compiles the backend that needs neither library, and nothing of the panel.
ninja -C "$work/build" -t targets all >"$work/targets"
for expected in qv7_hid.dir/hid_device_none.cpp qv7_hid.dir/hotplug_none.cpp bin/qv7ctl: bin/qv7-sim:; do
  grep -q "^hid/CMakeFiles/$expected\|^$expected" "$work/targets" || { echo "FAIL: the build has no $expected"; exit 1; }
done
for unexpected in qv7_hid.dir/hid_device_posix.cpp qv7_hid.dir/hotplug_posix.cpp bin/qv7-panel:; do
  if grep -q "^hid/CMakeFiles/$unexpected\|^$unexpected" "$work/targets"; then
    echo "FAIL: the build still has $unexpected"
    exit 1
  fi
done
# The backend that needs neither library compiles, warnings as errors (no other build compiles it).
if ! ninja -C "$work/build" hid/CMakeFiles/qv7_hid.dir/hid_device_none.cpp.o hid/CMakeFiles/qv7_hid.dir/hotplug_none.cpp.o \
  >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "FAIL: the backend without HID support does not compile"
  exit 1
fi
echo "configures without the panel and the HID backend, and its HID backend compiles"
