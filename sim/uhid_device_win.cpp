// uhid is a Linux kernel interface: on Windows qv7-sim plays the Tolka on a named pipe only.
#include "sim/uhid_device.h"

#include <cstdio>

namespace qv7::sim {

int runUhidDevice(TolkaSim&, const UhidOptions&) {
    std::fputs("qv7-sim: --uhid is Linux-only (a kernel HID device through /dev/uhid); use --listen NAME\n", stderr);
    return 2;
}

}  // namespace qv7::sim
