// One open HID interface, as CHidDevice holds it: each platform's backend (hid_device_posix.cpp on a Linux HID node,
// hid_device_win.cpp on a Windows HID handle) implements it. Not for use outside hid/.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "device/report_transport.h"

namespace qv7::hid {

class HidHandle : public ReportTransport {
public:
    // Opens the interface at `path`; on failure null, with the system's error number in `error` (errno, or
    // GetLastError on Windows) and a sentence in `why`.
    static std::shared_ptr<HidHandle> open(const std::string& path, int& error, std::string& why);

    const std::string& path() const { return path_; }
    std::size_t inputLength() const { return inputReportLength(); }
    std::size_t outputLength() const { return outputReportLength(); }

    // A later open replaced this handle: its reader ends as if interrupted.
    void retire() {
        retired_.store(true);
        wake();
    }
    bool retired() const { return retired_.load(); }

    // Wakes a read blocked on another thread (it returns Interrupted).
    virtual void wake() = 0;
    void interrupt() override { wake(); }
    std::string describe() const override { return path_; }

protected:
    explicit HidHandle(std::string path) : path_(std::move(path)) {}

private:
    const std::string path_;
    std::atomic<bool> retired_{false};
};

#ifdef _WIN32
// Identifiers and strings of the interface at `path` (for an arrival the hot-plug window heard of); false when it
// cannot be asked (gone again, or no HID interface).
struct HidInterface;
bool describeHidInterface(const std::string& path, HidInterface& out);
#endif

}  // namespace qv7::hid
