// libudev monitor of the hidraw subsystem; tells Tolkas from other HID devices by the parent's HID_ID.
#include "hid/hotplug.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/system_error.h"
#include "hid/hid_device.h"

namespace qv7 {
namespace {

// udevd creates this while it runs; without udevd its netlink source stays silent for ever.
constexpr const char* kUdevControl = "/run/udev/control";

// Finds the hidraw node's nearest ancestor in the "hid" subsystem and reads its HID_ID, for
// example "0003:00000416:00001290", which parses to bus 3, vendor 0x416 and product 0x1290. It is
// false when there is no such parent, no property, or text that parseHidId rejects.
bool isTolka(udev_device* hidraw) {
    udev_device* parent = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    const char* text = parent ? udev_device_get_property_value(parent, "HID_ID") : nullptr;
    const auto id = text ? parseHidId(text) : std::nullopt;
    return id && id->vendor == hid::kTolkaVendorId && id->product == hid::kTolkaProductId;
}

// HID_UNIQ of the same "hid" parent; an empty string when the parent or the property is missing.
std::string serialOf(udev_device* hidraw) {
    udev_device* parent = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    const char* uniq = parent ? udev_device_get_property_value(parent, "HID_UNIQ") : nullptr;
    return uniq ? uniq : "";
}

}  // namespace

HidHotplug::~HidHotplug() { hidUnregisterNotification(); }

bool HidHotplug::hidRegisterNotification() {
    // A second registration first releases the earlier monitor and forgets its Tolka nodes, so it
    // replaces the first one.
    hidUnregisterNotification();
    udev_ = udev_new();
    if (!udev_) {
        error_ = "udev_new failed";
        return false;
    }
    // With udevd running, the "udev" source is used; otherwise the raw "kernel" uevents are, since
    // udevd's source would never deliver anything.
    source_ = ::access(kUdevControl, F_OK) == 0 ? "udev" : "kernel";
    monitor_ = udev_monitor_new_from_netlink(udev_, source_.c_str());
    // The match keeps every event but hidraw ones out of dispatch.
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        error_ = systemError("cannot listen to " + source_ + " events for hidraw", errno);
        // Drops whatever was built, so fd() goes back to -1.
        hidUnregisterNotification();
        return false;
    }
    // Removal events carry no identifiers, so remember which nodes present now are Tolkas.
    for (const auto& t : hid::enumerateTolkas()) tolkaNodes_.insert(t.path);
    return true;
}

void HidHotplug::hidUnregisterNotification() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    monitor_ = nullptr;
    udev_ = nullptr;
    // Cleared here so that a new registration starts from a fresh enumeration only.
    tolkaNodes_.clear();
}

int HidHotplug::fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

bool HidHotplug::waitForEvents(int timeoutMs) {
    // While not registered, fd() is -1; poll ignores a negative descriptor, so the call only
    // sleeps out the time-out and returns true.
    pollfd p{fd(), POLLIN, 0};
    // An interrupted wait counts as a success with nothing pending; the caller's dispatch then
    // finds an empty queue.
    if (::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs) < 0 && errno != EINTR) {
        error_ = systemError("poll", errno);
        return false;
    }
    return true;
}

void HidHotplug::dispatch(const std::function<void(const HotplugEvent&)>& onEvent) {
    if (!monitor_) return;
    // The monitor's socket is non-blocking: receive returns null once the queue is empty.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(dev);
        const char* node = udev_device_get_devnode(dev);
        // Events without an action or a device node are skipped, but are still released below.
        if (action && node) {
            // Built as an arrival with no Tolka flag and no serial; a removal changes only the
            // kind and the flag.
            HotplugEvent e{HotplugEvent::Kind::Arrival, node, false, {}};
            if (std::strcmp(action, "add") == 0) {
                e.tolka = isTolka(dev);
                if (e.tolka) {
                    e.serial = serialOf(dev);
                    // Remembered so that this node's later removal can be reported as a Tolka.
                    tolkaNodes_.insert(e.devnode);
                }
                onEvent(e);
            } else if (std::strcmp(action, "remove") == 0) {
                e.kind = HotplugEvent::Kind::Removal;
                // erase returns 1 only for a node listed at registration or added by an arrival.
                // Actions other than "add" and "remove" are not reported.
                e.tolka = tolkaNodes_.erase(e.devnode) > 0;
                onEvent(e);
            }
        }
        udev_device_unref(dev);
    }
}

}  // namespace qv7
