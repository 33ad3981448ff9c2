// A build without a HID backend (configured with QV7_WITH_HID=OFF, for a machine without hidapi and libudev): no
// interface is ever listed and opening one says why, so both programs still run against the simulator and a
// device on the local link.
#include <cerrno>

#include "hid/hid_device.h"
#include "hid/hid_handle.h"

namespace qv7 {
namespace hid {

bool enumerateHidInterfaces(std::vector<HidInterface>& out) {
    out.clear();
    return false;
}

std::shared_ptr<HidHandle> HidHandle::open(const std::string& path, int& error, std::string& why) {
    error = ENOSYS;
    why = "cannot open " + path + ": this build has no HID support (configured with QV7_WITH_HID=OFF)";
    return nullptr;
}

}  // namespace hid
}  // namespace qv7
