// The firmware offer flow: judged on a worker, verified twice at most.
#include "update/firmware_offer.h"

#include <cstdio>
#include <new>

#include "common/gbk_text.h"
#include "device/firmware_image.h"
#include "update/hosts.h"
#include "update/version_check.h"

namespace qv7 {

// The checksum is written as eight zero-padded lowercase hex digits, and the ninth byte holds the
// terminating NUL. For example, 0x1A2B becomes "00001a2b".
std::string ChecksumText(uint32_t sum) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", sum);
    return text;
}

// Only ASCII capitals are lowered before an exact comparison. So "00001A2B" matches 0x1A2B, but an
// unpadded "1a2b" does not.
bool ChecksumMatches(std::string_view replyChecksum, uint32_t sum) {
    std::string lower(replyChecksum);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == ChecksumText(sum);
}

std::string FirmwareVersionCheckRequest(std::string_view hardwareVersion, std::string_view softwareVersion) {
    // Both version strings are converted from GBK for display before the request is built.
    return VersionCheckRequest(gbk::toUtf8Display(hardwareVersion), gbk::toUtf8Display(softwareVersion), kFirmwareType);
}

int DownloadAndVerify(const std::string& url, std::string_view checksum, uint32_t size, uint8_t* buffer,
                      const HttpOptions& options) {
    // Only the first `size` bytes are read: a longer file whose stated part carries the offered
    // checksum is the offered image, so it is not refused as DownloadToBuffer would refuse it.
    size_t received = 0;
    int rc;
    {
        // The client is scoped so the connection is released before the sum is computed.
        CHttpClient client(kUserAgent, options);
        rc = client.Get(url, nullptr, buffer, size, received);
    }
    // A transfer error or a short read fails without summing.
    if (rc != kHttpOk || received != size) return -1;
    // The word sum covers exactly the stated size.
    uint32_t sum = ImageWordSum(std::span<const uint8_t>(buffer, size));
    return ChecksumMatches(checksum, sum) ? 0 : -1;
}

std::optional<FirmwareOffer> DownloadOffer(const VersionCheckReply& reply, const HttpOptions& options) {
    FirmwareOffer offer;
    try {
        // A filesize too large to allocate ends the offer quietly instead of throwing.
        offer.image.resize(reply.filesize);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Because && short-circuits, the second download runs only when the first fails. It overwrites
    // the same buffer.
    if (DownloadAndVerify(reply.urlPath, reply.checksum, reply.filesize, offer.image.data(), options) != 0 &&
        DownloadAndVerify(reply.urlPath, reply.checksum, reply.filesize, offer.image.data(), options) != 0) {
        return std::nullopt;
    }
    // The reply's fields are copied only after the image is verified.
    offer.description = reply.description;
    offer.softwareVersion = reply.softwareVersion;
    offer.hardwareVersion = reply.hardwareVersion;
    return offer;
}

std::optional<FirmwareOffer> OnFirmwareVersionReply(std::string_view reply, const HttpOptions& options) {
    const OfferVerdict verdict = JudgeFirmwareReply(reply);
    // Anything not judged an offer is never downloaded.
    if (verdict.kind != OfferVerdict::Kind::Offered) return std::nullopt;
    return DownloadOffer(*verdict.reply, options);
}

std::optional<FirmwareOffer> RequestFirmwareVersion(std::string_view hardwareVersion, std::string_view softwareVersion,
                                                    const std::string& checkUrl, const HttpOptions& options) {
    const std::string url = CheckUrlOrTrace(checkUrl, options.diagnostics);
    // An empty address means no request is made.
    if (url.empty()) return std::nullopt;
    TraceCheckAddress(url, options.diagnostics);
    std::string body = FirmwareVersionCheckRequest(hardwareVersion, softwareVersion);
    std::string reply;
    int rc;
    {
        CHttpClient client(kUserAgent, options);
        rc = client.Post(url, body.c_str(), reply);
    }
    // A non-OK status means the reply is never judged.
    if (rc != kHttpOk) return std::nullopt;
    return OnFirmwareVersionReply(reply, options);
}

FirmwareCheckWorker::FirmwareCheckWorker(std::string checkUrl, HttpOptions options, OfferHandler onOffer)
    : checkUrl_(std::move(checkUrl)), options_(std::move(options)), onOffer_(std::move(onOffer)) {
    // The HTTP calls watch the worker's own flag, so the destructor can cut short a stalled
    // request.
    options_.cancel = &cancel_;
}

FirmwareCheckWorker::~FirmwareCheckWorker() {
    // Setting the flag first lets wait return promptly, and it stops the handler from being called
    // for a late offer.
    cancel_.store(true);
    wait();
}

bool FirmwareCheckWorker::StartFirmwareCheckThread(std::string hardwareVersion, std::string softwareVersion) {
    // A start while a run is active is refused. The finished thread is joined before reassignment,
    // because assigning to a joinable std::thread terminates the program.
    if (running_.exchange(true)) return false;
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, hw = std::move(hardwareVersion), sw = std::move(softwareVersion)]() mutable {
        FirmwareCheckThreadProc(std::move(hw), std::move(sw));
    });
    return true;
}

void FirmwareCheckWorker::wait() {
    if (thread_.joinable()) thread_.join();
}

// The thread owns its copies: the caller's strings may be gone before the check ends.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void FirmwareCheckWorker::FirmwareCheckThreadProc(std::string hardwareVersion, std::string softwareVersion) {
    std::optional<FirmwareOffer> offer = RequestFirmwareVersion(hardwareVersion, softwareVersion, checkUrl_, options_);
    // An offer that arrives after cancellation is dropped.
    if (offer && !cancel_.load() && onOffer_) onOffer_(std::move(*offer));
    // running_ is cleared only after the handler returns, so a start made from inside the handler
    // is refused.
    running_.store(false);
}

}  // namespace qv7
