// The transport over whichever HID interface is open; the platform's backend (hid_device_posix.cpp,
// hid_device_win.cpp) finds the interfaces and carries the reports.
#include "hid/hid_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "device/read_loop.h"
#include "hid/hid_handle.h"

namespace qv7 {
namespace hid {

std::vector<HidInterface> enumerateTolkas() {
    std::vector<HidInterface> all, tolkas;
    enumerateHidInterfaces(all);
    const std::size_t n = std::min<std::size_t>(all.size(), kMaxInterfaces);
    for (std::size_t i = 0; i < n; ++i)
        if (all[i].vendorId == kTolkaVendorId && all[i].productId == kTolkaProductId) tolkas.push_back(all[i]);
    return tolkas;
}

}  // namespace hid

CHidDevice::CHidDevice(Diagnostics diag, InterfaceSource source)
    : diag_(orStdout(std::move(diag))), source_(source ? std::move(source) : hid::enumerateHidInterfaces) {}

CHidDevice::~CHidDevice() {
    hidStopReader();
    hidClose();
}

void CHidDevice::diag(const char* fmt, ...) {
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    diag_(line);
}

std::shared_ptr<hid::HidHandle> CHidDevice::current() const {
    std::lock_guard lock(mutex_);
    return handle_;
}

void CHidDevice::install(std::shared_ptr<hid::HidHandle> handle) {
    std::shared_ptr<hid::HidHandle> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(handle_, std::move(handle));
    }
    // A worker still reading the old node ends on its own and lets go of it; the node closes with the last user.
    if (old) old->retire();
}

bool CHidDevice::hidOpen(uint16_t product, uint16_t vendor) {
    openFailures_.clear();
    std::vector<hid::HidInterface> interfaces;
    if (!source_(interfaces)) return false;
    const std::size_t n = std::min<std::size_t>(interfaces.size(), hid::kMaxInterfaces);
    for (std::size_t index = 0; index < n; ++index) {
        const hid::HidInterface& itf = interfaces[index];
        // The identifiers come from sysfs, so only a candidate is opened: opening every node would fail on
        // most of them for want of permission and say so for nothing.
        if (itf.vendorId != vendor || itf.productId != product) continue;
        int error = 0;
        std::string why;
        auto handle = hid::HidHandle::open(itf.path, error, why);
        if (!handle) {
            diag("Could not open HID #%d, Errorcode = %d\n", static_cast<int>(index), error);
            openFailures_.push_back({itf.path, error});
            continue;
        }
        install(std::move(handle));
        return true;
    }
    return false;
}

bool CHidDevice::hidOpenPath(const std::string& path, std::string& error) {
    openFailures_.clear();
    int err = 0;
    auto handle = hid::HidHandle::open(path, err, error);
    if (!handle) {
        openFailures_.push_back({path, err});
        return false;
    }
    install(std::move(handle));
    return true;
}

void CHidDevice::hidClose() { install(nullptr); }

bool CHidDevice::isOpen() const { return current() != nullptr; }

void CHidDevice::hidReadLoop(const ReportCallback& onReport) {
    if (const auto handle = current()) readLoop(*handle, onReport);
}

void CHidDevice::readLoop(hid::HidHandle& handle, const ReportCallback& onReport) {
    // A handle retired by a later open ends its reader as a dropped running flag does.
    readReports(
        handle, [&] { return running_.load() && !handle.retired(); }, onReport,
        [this](std::string_view line) { diag("%.*s", static_cast<int>(line.size()), line.data()); });
}

bool CHidDevice::hidStartReader(ReportCallback onReport, std::function<void()> onEnd) {
    if (workerStarted_.load()) return false;
    const auto handle = current();
    if (!handle) return false;
    if (worker_.joinable()) worker_.join();  // an earlier worker that has ended on its own
    {
        std::lock_guard lock(mutex_);
        workerHandle_ = handle;
    }
    running_.store(true);
    workerStarted_.store(true);
    worker_ = std::thread([this, handle, onReport = std::move(onReport), onEnd = std::move(onEnd)] {
        readLoop(*handle, onReport);
        {
            std::lock_guard lock(mutex_);
            workerHandle_.reset();
        }
        workerStarted_.store(false);
        if (onEnd) onEnd();
    });
    return true;
}

void CHidDevice::hidStopReader() {
    running_.store(false);
    std::shared_ptr<hid::HidHandle> h;
    {
        std::lock_guard lock(mutex_);
        h = workerHandle_;
    }
    if (h) h->wake();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::string CHidDevice::describe() const {
    const auto h = current();
    return h ? h->path() : std::string("HID (not open)");
}

std::vector<std::pair<std::string, std::string>> CHidDevice::identity() const {
    const auto h = current();
    return h ? h->identity() : std::vector<std::pair<std::string, std::string>>{};
}

std::size_t CHidDevice::inputReportLength() const {
    const auto h = current();
    return h ? h->inputLength() : 0;
}

std::size_t CHidDevice::outputReportLength() const {
    const auto h = current();
    return h ? h->outputLength() : 0;
}

bool CHidDevice::write(std::span<const uint8_t> data) {
    const auto h = current();
    return h && h->write(data);
}

ReadStatus CHidDevice::read(std::vector<uint8_t>& report, int timeoutMs) {
    const auto h = current();
    if (!h) return ReadStatus::Gone;
    return h->read(report, timeoutMs);
}

void CHidDevice::interrupt() {
    if (const auto h = current()) h->wake();
}

}  // namespace qv7
