// Control side of the in-process transport (library hidapi-korvane-sim): the
// bench of emulated devices behind this library's hidapi functions. A test
// plugs devices, sets faults, changes state and inspects the reports written
// through it while the code under test uses the plain hidapi API.
//
// At hid_init the library plugs the device set named by KORVANE_SIM_DEVICES
// (a JSON file, see devices/default.json), and appends every report written
// and read to KORVANE_SIM_TRANSCRIPT when that names a file.
#pragma once

#include "bench.h"

namespace sim {

Bench &hidapiBench();
int openHandleCount();

}  // namespace sim
