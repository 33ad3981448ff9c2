// Arrival and removal of HID interfaces on Windows: a message-only window, on a thread of its own, registered for
// the HID class's device-interface notifications; what it hears waits in a queue whose event the owner's loop watches.
#include "hid/hotplug.h"

#include <windows.h>
// After windows.h, which they need.
#include <dbt.h>
// mingw's HID headers declare C functions without extern "C".
extern "C" {
#include <hidsdi.h>
}

#include <cctype>

#include "common/system_error.h"
#include "common/wide_text.h"
#include "hid/hid_device.h"
#include "hid/hid_handle.h"

namespace qv7 {
namespace {

constexpr wchar_t kWindowClass[] = L"qv7-hid-hotplug";

// Interface paths differ in case between the list and the notifications: compare them in one case.
std::string pathKey(std::string path) {
    // std::tolower works byte by byte; in the default C locale only ASCII letters change, and
    // UTF-8 multibyte bytes pass through unchanged.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

// Runs on the notification thread. The HidHotplug pointer comes from GWLP_USERDATA, which run sets
// after creating the window; a message that arrives before that finds null and is dropped.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam) {
        auto* self = reinterpret_cast<HidHotplug*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (self && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            const auto* itf = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam);
            self->notify(wParam == DBT_DEVICEARRIVAL, wideToUtf8(itf->dbcc_name));
        }
        // TRUE is returned for every arrival or removal broadcast, including those of other device
        // types.
        return TRUE;
    }
    if (message == WM_CLOSE) {
        // hidUnregisterNotification posts WM_CLOSE. Destroying the window leads to WM_DESTROY,
        // whose quit message makes GetMessageW return 0 and end run.
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HidHotplug::~HidHotplug() { hidUnregisterNotification(); }

bool HidHotplug::hidRegisterNotification() {
    hidUnregisterNotification();
    source_ = "device-interface notification";
    // Manual reset, starting unsignalled: it stays set until dispatch empties the queue.
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event_) {
        error_ = platformError("CreateEvent", GetLastError());
        return false;
    }
    // Removals carry only the path: remember which interfaces present now are Tolkas.
    {
        // The set is filled before the thread starts, so the first notification already finds the
        // Tolkas that are present now.
        std::lock_guard lock(mutex_);
        for (const auto& t : hid::enumerateTolkas()) tolkaNodes_.insert(pathKey(t.path));
    }
    std::promise<std::string> started;
    auto result = started.get_future();
    // `started` lives on this stack until result.get() returns, and run uses it only up to the
    // point where it sets a value.
    thread_ = std::thread([this, &started] { run(started); });
    // Blocks until run reports: an empty string once the window and the registration exist,
    // otherwise the failing step.
    error_ = result.get();
    if (!error_.empty()) {
        // The thread has already returned, so this joins it at once and closes the event.
        hidUnregisterNotification();
        return false;
    }
    return true;
}

void HidHotplug::run(std::promise<std::string>& started) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        started.set_value(platformError("RegisterClassEx", GetLastError()));
        return;
    }
    const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window) {
        started.set_value(platformError("CreateWindowEx", GetLastError()));
        return;
    }
    // Stored before registering, so every notification reaches notify.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    const HDEVNOTIFY registration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!registration) {
        const std::string why = platformError("RegisterDeviceNotification", GetLastError());
        DestroyWindow(window);
        started.set_value(why);
        return;
    }
    // Set only after success, so unregistering posts WM_CLOSE only to a window that exists.
    window_ = window;
    started.set_value({});
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Released on the thread that registered it, once the window is gone.
    UnregisterDeviceNotification(registration);
}

void HidHotplug::notify(bool arrival, const std::string& path) {
    HotplugEvent e{arrival ? HotplugEvent::Kind::Arrival : HotplugEvent::Kind::Removal, path, false, {}};
    hid::HidInterface itf;
    // Identifiers are read only for arrivals; a removal's Tolka flag comes from tolkaNodes_ alone.
    if (arrival && hid::describeHidInterface(path, itf)) {
        e.tolka = itf.vendorId == hid::kTolkaVendorId && itf.productId == hid::kTolkaProductId;
        if (e.tolka) e.serial = itf.serial;
    }
    std::lock_guard lock(mutex_);
    // Lower-cased keys let a path listed at registration match a removal spelled in a different
    // case.
    if (arrival && e.tolka) tolkaNodes_.insert(pathKey(path));
    if (!arrival) e.tolka = tolkaNodes_.erase(pathKey(path)) > 0;
    queue_.push_back(std::move(e));
    // Signalled under the same lock that dispatch uses to swap the queue and reset the event, so
    // queued events never sit behind an unsignalled event.
    SetEvent(event_);
}

void HidHotplug::hidUnregisterNotification() {
    if (thread_.joinable()) {
        if (window_) PostMessageW(static_cast<HWND>(window_), WM_CLOSE, 0, 0);
        // A thread that failed before window_ was set has already returned, so the join does not
        // wait.
        thread_.join();
    }
    window_ = nullptr;
    // Closed only after the join, so notify can no longer signal this handle.
    if (event_) CloseHandle(event_);
    event_ = nullptr;
    std::lock_guard lock(mutex_);
    queue_.clear();
    tolkaNodes_.clear();
}

bool HidHotplug::waitForEvents(int timeoutMs) {
    if (!event_) {
        error_ = "not registered";
        return false;
    }
    // A negative time-out waits without limit; both WAIT_OBJECT_0 and WAIT_TIMEOUT return true.
    const DWORD r = WaitForSingleObject(event_, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (r == WAIT_FAILED) {
        error_ = platformError("WaitForSingleObject", GetLastError());
        return false;
    }
    return true;
}

void HidHotplug::dispatch(const std::function<void(const HotplugEvent&)>& onEvent) {
    std::deque<HotplugEvent> pending;
    {
        std::lock_guard lock(mutex_);
        // After unregistering, event_ is null and nothing is handed out.
        if (!event_) return;
        pending.swap(queue_);
        ResetEvent(event_);
    }
    // Handlers run without mutex_, so the notification thread can keep queueing while they work.
    for (const auto& e : pending) onEvent(e);
}

}  // namespace qv7
