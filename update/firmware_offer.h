// Firmware offers: the check, the download with verification, and the worker that runs them off the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "update/http_client.h"
#include "update/offer_judge.h"

namespace qv7 {

// ImageWordSum as eight lower-case hexadecimal digits.
std::string ChecksumText(uint32_t sum);
// The reply's checksum, lower-cased, equals the image's checksum text byte for byte.
bool ChecksumMatches(std::string_view replyChecksum, uint32_t sum);

// The firmware request body; the device's GBK identity strings are sent as UTF-8.
std::string FirmwareVersionCheckRequest(std::string_view hardwareVersion, std::string_view softwareVersion);

// GET the first `size` bytes into `buffer` and compare their checksum: 0 on a match, -1 for any
// failure, a shorter file or a mismatch.
int DownloadAndVerify(const std::string& url, std::string_view checksum, uint32_t size, uint8_t* buffer,
                      const HttpOptions& options = {});

// A verified image and the texts that go with it.
struct FirmwareOffer {
    std::vector<uint8_t> image;  // exactly `filesize` bytes
    std::string description;
    std::string softwareVersion;
    std::string hardwareVersion;
};

// Downloads and verifies the image a reply offers (JudgeFirmwareReply said Offered), trying a second
// time after a failure. Nothing when neither attempt gave the stated bytes with the stated checksum.
std::optional<FirmwareOffer> DownloadOffer(const VersionCheckReply& reply, const HttpOptions& options = {});

// Judges the reply, then downloads and verifies the image.
// Nothing on any failure, as every firmware-check failure is silent.
std::optional<FirmwareOffer> OnFirmwareVersionReply(std::string_view reply, const HttpOptions& options = {});

// POSTs the firmware request to `checkUrl` (empty: VersionCheckUrl()) and judges the reply.
std::optional<FirmwareOffer> RequestFirmwareVersion(std::string_view hardwareVersion, std::string_view softwareVersion,
                                                    const std::string& checkUrl = {}, const HttpOptions& options = {});

// Runs RequestFirmwareVersion on its own thread. The offer goes to `onOffer` on that thread; a
// panel queues it to its UI thread, which stores it in its FirmwareUpdateGroup.
class FirmwareCheckWorker {
public:
    using OfferHandler = std::function<void(FirmwareOffer)>;

    FirmwareCheckWorker(std::string checkUrl, HttpOptions options, OfferHandler onOffer);
    ~FirmwareCheckWorker();
    FirmwareCheckWorker(const FirmwareCheckWorker&) = delete;
    FirmwareCheckWorker& operator=(const FirmwareCheckWorker&) = delete;

    // The identity strings are copied, so the driver may change them while the check runs.
    // False when a check is already running.
    bool StartFirmwareCheckThread(std::string hardwareVersion, std::string softwareVersion);
    bool running() const { return running_.load(); }
    // Ends a request in flight at its next progress check without waiting for the thread; the
    // offer is then never delivered, so a window can let an old device's check go at once.
    void cancel() { cancel_.store(true); }
    void wait();

private:
    void FirmwareCheckThreadProc(std::string hardwareVersion, std::string softwareVersion);

    std::string checkUrl_;
    HttpOptions options_;
    OfferHandler onOffer_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

}  // namespace qv7
