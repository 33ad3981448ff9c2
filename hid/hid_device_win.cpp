// Windows backend of the transport: SetupAPI lists the HID class, HidD_* names each interface, and a handle opened
// for overlapped I/O carries the reports (a read waits on its completion and on a wake-up event together).
#include <windows.h>
// After windows.h, which they need.
// mingw's HID headers declare C functions without extern "C".
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/system_error.h"
#include "common/wide_text.h"
#include "hid/hid_device.h"
#include "hid/hid_handle.h"
#include "hid/report_descriptor.h"

namespace qv7 {
namespace hid {
namespace {

constexpr DWORD kWriteTimeoutMs = 100;
// HidD_Get*String: at most 126 characters and the terminator, in bytes.
constexpr ULONG kStringBytes = 127 * sizeof(wchar_t);

// The errors that mean the device is no longer there (unplugged, or its driver stopped).
bool isGoneError(DWORD e) {
    return e == ERROR_DEVICE_NOT_CONNECTED || e == ERROR_GEN_FAILURE || e == ERROR_BAD_COMMAND ||
           e == ERROR_INVALID_HANDLE || e == ERROR_FILE_NOT_FOUND || e == ERROR_DEV_NOT_EXIST || e == ERROR_NOT_READY;
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

private:
    HANDLE h_;
};

std::string hidString(HANDLE h, decltype(&HidD_GetSerialNumberString) get) {
    wchar_t buffer[kStringBytes / sizeof(wchar_t) + 1] = {};
    if (!get(h, buffer, kStringBytes)) return {};
    return wideToUtf8(buffer);
}

// Identifiers and strings of one interface, from a handle opened without read or write access: enough for
// HidD_*, and it works on interfaces another program holds (keyboards, mice) without disturbing them.
bool describeInterface(const std::wstring& path, HidInterface& out) {
    const Handle h(
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.valid()) return false;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(h.get(), &attributes)) return false;
    out.vendorId = attributes.VendorID;
    out.productId = attributes.ProductID;
    out.serial = hidString(h.get(), HidD_GetSerialNumberString);
    out.product = hidString(h.get(), HidD_GetProductString);
    return true;
}

class WinHidHandle final : public HidHandle {
public:
    static std::shared_ptr<HidHandle> openInterface(const std::string& path, int& error, std::string& why) {
        const auto fail = [&](DWORD e, const std::string& what) {
            error = static_cast<int>(e);
            why = what + ": " + platformErrorText(e);
            return nullptr;
        };
        Handle h(CreateFileW(utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (!h.valid()) return fail(GetLastError(), "cannot open " + path);
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(h.get(), &preparsed)) return fail(GetLastError(), path + ": no report descriptor");
        HIDP_CAPS caps{};
        const NTSTATUS status = HidP_GetCaps(preparsed, &caps);
        HidD_FreePreparsedData(preparsed);
        // Windows counts the report-identifier byte (0 where the device numbers none) in every length.
        if (status != HIDP_STATUS_SUCCESS || caps.InputReportByteLength < 2 || caps.OutputReportByteLength < 2 ||
            caps.InputReportByteLength > kMaxReportBytes + 1 || caps.OutputReportByteLength > kMaxReportBytes + 1) {
            error = ERROR_INVALID_DATA;
            why = path + ": no input or output report in the report descriptor";
            return nullptr;
        }
        ReportLengths lengths;
        lengths.input = caps.InputReportByteLength - 1u;
        lengths.output = caps.OutputReportByteLength - 1u;
        Handle readEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        Handle writeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        Handle wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!readEvent.valid() || !writeEvent.valid() || !wakeEvent.valid()) return fail(GetLastError(), "CreateEvent");
        return std::shared_ptr<HidHandle>(new WinHidHandle(h.release(), readEvent.release(), writeEvent.release(),
                                                           wakeEvent.release(), path, lengths));
    }

    ~WinHidHandle() override {
        // The kernel owns the buffers of a pending read until it is cancelled and has completed.
        if (readPending_) {
            CancelIoEx(device_, &readOv_);
            DWORD got = 0;
            GetOverlappedResult(device_, &readOv_, &got, TRUE);
        }
        CloseHandle(device_);
        CloseHandle(readOv_.hEvent);
        CloseHandle(writeOv_.hEvent);
        CloseHandle(wakeEvent_);
    }

    void wake() override { SetEvent(wakeEvent_); }
    std::size_t inputReportLength() const override { return lengths_.input; }
    std::size_t outputReportLength() const override { return lengths_.output; }

    ReadStatus read(std::vector<uint8_t>& report, int timeoutMs) override {
        if (retired() || gone_) return retired() ? ReadStatus::Interrupted : ReadStatus::Gone;
        // A read that timed out stays posted for the next call: cancelling it could lose a report in flight.
        if (!readPending_) {
            ResetEvent(readOv_.hEvent);
            DWORD got = 0;
            if (ReadFile(device_, readBuffer_.data(), static_cast<DWORD>(readBuffer_.size()), &got, &readOv_)) {
                report = inputReportData({readBuffer_.data(), got}, lengths_.input, true);
                return ReadStatus::Report;
            }
            const DWORD e = GetLastError();
            if (e != ERROR_IO_PENDING) return failedRead(e);
            readPending_ = true;
        }
        const HANDLE waits[2] = {readOv_.hEvent, wakeEvent_};
        const DWORD r =
            WaitForMultipleObjects(2, waits, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (r == WAIT_OBJECT_0 + 1) return ReadStatus::Interrupted;
        if (r == WAIT_TIMEOUT) return ReadStatus::Timeout;
        if (r != WAIT_OBJECT_0) return ReadStatus::Gone;
        readPending_ = false;
        DWORD got = 0;
        if (!GetOverlappedResult(device_, &readOv_, &got, FALSE)) return failedRead(GetLastError());
        report = inputReportData({readBuffer_.data(), got}, lengths_.input, true);
        return ReadStatus::Report;
    }

    bool write(std::span<const uint8_t> data) override {
        auto frame = frameOutputReport(data, lengths_.output);
        if (!frame) return false;
        std::lock_guard lock(writeMutex_);
        if (gone_) return false;
        ResetEvent(writeOv_.hEvent);
        DWORD put = 0;
        if (!WriteFile(device_, frame->data(), static_cast<DWORD>(frame->size()), &put, &writeOv_)) {
            DWORD e = GetLastError();
            if (e == ERROR_IO_PENDING) {
                if (WaitForSingleObject(writeOv_.hEvent, kWriteTimeoutMs) != WAIT_OBJECT_0) {
                    // A report the device does not take in time is dropped; the caller's retransmission covers it.
                    CancelIoEx(device_, &writeOv_);
                }
                if (GetOverlappedResult(device_, &writeOv_, &put, TRUE)) return put == frame->size();
                e = GetLastError();
            }
            if (isGoneError(e)) gone_ = true;
            return false;
        }
        return put == frame->size();
    }

private:
    WinHidHandle(HANDLE device, HANDLE readEvent, HANDLE writeEvent, HANDLE wakeEvent, std::string path,
                 ReportLengths lengths)
        : HidHandle(std::move(path)), device_(device), wakeEvent_(wakeEvent), lengths_(lengths),
          readBuffer_(lengths.input + 1) {
        readOv_.hEvent = readEvent;
        writeOv_.hEvent = writeEvent;
    }

    ReadStatus failedRead(DWORD e) {
        if (e == ERROR_OPERATION_ABORTED && retired()) return ReadStatus::Interrupted;
        gone_ = true;
        return ReadStatus::Gone;
    }

    HANDLE device_;
    HANDLE wakeEvent_;
    const ReportLengths lengths_;
    // The reading thread's own: one read at a time.
    std::vector<uint8_t> readBuffer_;
    OVERLAPPED readOv_{};
    bool readPending_ = false;
    std::mutex writeMutex_;  // one write at a time: they share writeOv_
    OVERLAPPED writeOv_{};
    std::atomic<bool> gone_{false};
};

}  // namespace

bool enumerateHidInterfaces(std::vector<HidInterface>& out) {
    out.clear();
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    const HDEVINFO set = SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return false;
    SP_DEVICE_INTERFACE_DATA itf{};
    itf.cbSize = sizeof itf;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &itf); ++index) {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &itf, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<uint8_t> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &itf, detail, required, nullptr, nullptr)) continue;
        HidInterface found;
        found.path = wideToUtf8(detail->DevicePath);
        if (describeInterface(detail->DevicePath, found)) out.push_back(std::move(found));
    }
    SetupDiDestroyDeviceInfoList(set);
    // The same set always walks the same way, whatever order the system lists it in.
    std::sort(out.begin(), out.end(), [](const HidInterface& a, const HidInterface& b) { return a.path < b.path; });
    return true;
}

bool describeHidInterface(const std::string& path, HidInterface& out) {
    out = {};
    out.path = path;
    return describeInterface(utf8ToWide(path), out);
}

std::shared_ptr<HidHandle> HidHandle::open(const std::string& path, int& error, std::string& why) {
    return WinHidHandle::openInterface(path, error, why);
}

}  // namespace hid
}  // namespace qv7
