// Arrival and removal of HID interfaces, from a source the owner's event loop watches; each platform's source is
// in hotplug_<platform>.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#else
struct udev;
struct udev_monitor;
#endif

namespace qv7 {

// The bus, vendor and product a HID device's udev property HID_ID names: "BBBB:VVVVVVVV:PPPPPPPP", each
// field one to eight hex digits. Nothing for any other text.
struct HidId {
    uint32_t bus = 0, vendor = 0, product = 0;
    bool operator==(const HidId&) const = default;
};
std::optional<HidId> parseHidId(std::string_view text);

struct HotplugEvent {
    enum class Kind { Arrival, Removal };
    Kind kind;
    std::string devnode;  // the interface's path, as CHidDevice opens it (app/hid_path.h)
    bool tolka = false;   // 0x0416:0x1290; for a removal, known from its arrival or from the list at registration
    std::string serial;   // arrivals only
};

class HidHotplug {
public:
    HidHotplug() = default;
    ~HidHotplug();
    HidHotplug(const HidHotplug&) = delete;
    HidHotplug& operator=(const HidHotplug&) = delete;

    // Linux: listens to udevd's events, or to the kernel's own when no udevd runs. Windows: a message-only window
    // on a thread of its own receives the HID class's interface arrivals and removals. False with a reason in error().
    bool hidRegisterNotification();
    void hidUnregisterNotification();

#ifdef _WIN32
    // An event object (a HANDLE) signalled while events are pending, for WaitForMultipleObjects or
    // QWinEventNotifier; null while not registered.
    void* event() const { return event_; }
#else
    // Readable when events are pending (for poll or QSocketNotifier); -1 while not registered.
    int fd() const;
#endif
    // "udev" or "kernel" (the monitor's source on Linux); "device notifications" on Windows.
    const std::string& source() const { return source_; }
    const std::string& error() const { return error_; }

    // Waits up to timeoutMs (negative: no limit) for events to be pending. False when the wait itself failed,
    // with a reason in error(); a time-out is true with nothing pending.
    bool waitForEvents(int timeoutMs);

    // Hands every pending event to onEvent, without blocking.
    void dispatch(const std::function<void(const HotplugEvent&)>& onEvent);

#ifdef _WIN32
    // From the notification window's thread: an interface of the HID class came or went.
    void notify(bool arrival, const std::string& path);
#endif

private:
#ifdef _WIN32
    void run(std::promise<std::string>& started);

    void* event_ = nullptr;   // HANDLE, manual reset: set while queue_ holds events
    void* window_ = nullptr;  // HWND of the message-only window, owned by thread_
    std::thread thread_;
    std::mutex mutex_;  // guards queue_ and tolkaNodes_
    std::deque<HotplugEvent> queue_;
#else
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
#endif
    std::string source_;
    std::string error_;
    std::set<std::string> tolkaNodes_;
};

}  // namespace qv7
