// A build without a HID backend (QV7_WITH_HID=OFF): there is nothing to watch, and registering says so.
#include "hid/hotplug.h"

namespace qv7 {

namespace {
constexpr char kNoBackend[] = "this build has no HID support (configured with QV7_WITH_HID=OFF)";
}

HidHotplug::~HidHotplug() { hidUnregisterNotification(); }

bool HidHotplug::hidRegisterNotification() {
    error_ = kNoBackend;
    return false;
}

// The monitor's fields stay empty: there is never a monitor here.
void HidHotplug::hidUnregisterNotification() {
    udev_ = nullptr;
    monitor_ = nullptr;
}

int HidHotplug::fd() const { return -1; }

bool HidHotplug::waitForEvents(int /*timeoutMs*/) {
    error_ = kNoBackend;
    return false;
}

void HidHotplug::dispatch(const std::function<void(const HotplugEvent&)>& /*onEvent*/) {}

}  // namespace qv7
