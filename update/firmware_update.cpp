// The firmware offer flow: judged on a worker, verified twice at most, held and written from the UI thread.
#include "update/firmware_update.h"

#include <cstdio>
#include <new>

#include "common/gbk_text.h"
#include "device/firmware_image.h"
#include "device/mfi.h"
#include "update/hosts.h"
#include "update/version_check.h"

namespace qv7 {

// Formats the sum as exactly eight zero-padded lower-case hex digits plus the terminator, which is
// why the buffer holds nine chars; 0x1A2B gives "00001a2b".
std::string ChecksumText(uint32_t sum) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", sum);
    return text;
}

// Only ASCII A to Z is folded, so "00001A2B" matches 0x1A2B, but "1a2b" does not, because the
// comparison needs all eight padded digits.
bool ChecksumMatches(std::string_view replyChecksum, uint32_t sum) {
    std::string lower(replyChecksum);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == ChecksumText(sum);
}

std::string FirmwareVersionCheckRequest(std::string_view hardwareVersion, std::string_view softwareVersion) {
    return VersionCheckRequest(gbk::toUtf8Display(hardwareVersion), gbk::toUtf8Display(softwareVersion), kFirmwareType);
}

int DownloadAndVerify(const std::string& url, std::string_view checksum, uint32_t size, uint8_t* buffer,
                      const HttpOptions& options) {
    // Only the first `size` bytes are read: a longer file whose stated part carries the offered
    // checksum is the offered image, so it is not refused as DownloadToBuffer would refuse it.
    size_t received = 0;
    int rc;
    {
        // The client lives only for the GET; its block closes before the checksum is worked out.
        CHttpClient client(kUserAgent, options);
        rc = client.Get(url, nullptr, buffer, size, received);
    }
    // A failed request or a short file gives -1 before any checksum is taken, though `buffer` may
    // already hold part of the file.
    if (rc != kHttpOk || received != size) return -1;
    // The sum covers exactly the stated `size` bytes, never anything the server sent past them.
    uint32_t sum = ImageWordSum(std::span<const uint8_t>(buffer, size));
    return ChecksumMatches(checksum, sum) ? 0 : -1;
}

std::optional<FirmwareOffer> DownloadOffer(const VersionCheckReply& reply, const HttpOptions& options) {
    FirmwareOffer offer;
    try {
        // A stated filesize too large to allocate ends the offer quietly instead of throwing out
        // of the worker thread.
        offer.image.resize(reply.filesize);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The second download runs only when the first fails, and it writes over the same buffer, so a
    // partial first attempt leaves nothing behind.
    if (DownloadAndVerify(reply.urlPath, reply.checksum, reply.filesize, offer.image.data(), options) != 0 &&
        DownloadAndVerify(reply.urlPath, reply.checksum, reply.filesize, offer.image.data(), options) != 0) {
        return std::nullopt;
    }
    // The texts are copied only once the image has passed, so a returned offer always pairs them
    // with verified bytes.
    offer.description = reply.description;
    offer.softwareVersion = reply.softwareVersion;
    offer.hardwareVersion = reply.hardwareVersion;
    return offer;
}

std::optional<FirmwareOffer> OnFirmwareVersionReply(std::string_view reply, const HttpOptions& options) {
    const OfferVerdict verdict = JudgeFirmwareReply(reply);
    // Any verdict other than Offered ends here, and nothing is downloaded.
    if (verdict.kind != OfferVerdict::Kind::Offered) return std::nullopt;
    return DownloadOffer(*verdict.reply, options);
}

std::optional<FirmwareOffer> RequestFirmwareVersion(std::string_view hardwareVersion, std::string_view softwareVersion,
                                                    const std::string& checkUrl, const HttpOptions& options) {
    const std::string url = CheckUrlOrTrace(checkUrl, options.diagnostics);
    // An empty address means there is nowhere to ask, so no request is made.
    if (url.empty()) return std::nullopt;
    TraceCheckAddress(url, options.diagnostics);
    std::string body = FirmwareVersionCheckRequest(hardwareVersion, softwareVersion);
    std::string reply;
    int rc;
    {
        CHttpClient client(kUserAgent, options);
        rc = client.Post(url, body.c_str(), reply);
    }
    // A failed POST is silent, like every other failure in this path.
    if (rc != kHttpOk) return std::nullopt;
    return OnFirmwareVersionReply(reply, options);
}

FirmwareCheckWorker::FirmwareCheckWorker(std::string checkUrl, HttpOptions options, OfferHandler onOffer)
    : checkUrl_(std::move(checkUrl)), options_(std::move(options)), onOffer_(std::move(onOffer)) {
    // The HTTP options point at this worker's own flag, so cancel() reaches a request in flight;
    // the worker therefore must not be copied.
    options_.cancel = &cancel_;
}

FirmwareCheckWorker::~FirmwareCheckWorker() {
    // The flag is set before the join so a request in flight stops early, and the thread has ended
    // before any member is destroyed.
    cancel_.store(true);
    wait();
}

bool FirmwareCheckWorker::StartFirmwareCheckThread(std::string hardwareVersion, std::string softwareVersion) {
    // exchange sets the flag and returns its old value in one step, so two racing callers cannot
    // both start a thread.
    if (running_.exchange(true)) return false;
    // A finished thread must be joined before the member is reassigned; assigning over a joinable
    // std::thread terminates the program.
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
    // A cancel that lands after the request ends still keeps the offer from the handler; running_
    // is cleared only after the handler returns.
    if (offer && !cancel_.load() && onOffer_) onOffer_(std::move(*offer));
    running_.store(false);
}

std::string StalledLabel(int64_t seconds) {
    return "写入停滞，已 " + std::to_string(seconds) + " 秒无进展，请检查连接";
}

// Only the size is zeroed; the held bytes and texts stay, but every path that uses the image
// checks the size first.
void FirmwareUpdateGroup::reset() {
    updateImageSize_ = 0;
    state_ = ButtonState::NoOffer;
    progress_ = 0;
    label_ = "0%";
    transfer_ = {};
    stalledLabel_.clear();
}

void FirmwareUpdateGroup::store(const FirmwareOffer& offer) {
    // An empty or oversized offer is ignored and any held offer stays as it was.
    if (offer.image.empty() || offer.image.size() > kMaxFirmwareImage) return;
    // Zeroing first means a shorter image stored after a longer one leaves no old tail in the
    // array.
    updateImage_.fill(0);
    std::copy(offer.image.begin(), offer.image.end(), updateImage_.begin());
    updateImageSize_ = static_cast<uint32_t>(offer.image.size());
    updateDescription_ = offer.description;
    updateSoftwareVersion_ = offer.softwareVersion;
    state_ = ButtonState::ImageReady;
    transfer_ = {};
    stalledLabel_.clear();
}

const char* FirmwareUpdateGroup::buttonCaption() const {
    // Writing also shows the ready caption, but buttonEnabled is false in that state.
    return state_ == ButtonState::NoOffer ? kUpdateCaptionNoOffer : kUpdateCaptionReady;
}

std::string FirmwareUpdateGroup::UpdatePrompt(std::string_view currentFirmwareVersion) const {
    return "改善内容：" + updateDescription_ + "\n" + "当前版本：" + std::string(currentFirmwareVersion) + "\n" +
           "新的版本：" + updateSoftwareVersion_ + "\n" + "更新过程中请保持Tolka连接电脑\n" + "是否需要更新？";
}

bool FirmwareUpdateGroup::OnUpdateButton(mfi& driver, const Confirm& confirm,
                                         const std::function<void()>& disableInteractive) {
    if (updateImageSize_ == 0 || state_ != ButtonState::ImageReady) return false;
    std::string prompt = UpdatePrompt(gbk::toUtf8Display(driver.identity().FirmwareVersion));
    // A missing confirm callback counts as Cancel.
    if (!confirm || !confirm(prompt, kUpdatePromptCaption)) return false;
    return BeginFirmwareWrite(driver, disableInteractive);
}

bool FirmwareUpdateGroup::BeginFirmwareWrite(mfi& driver, const std::function<void()>& disableInteractive) {
    if (updateImageSize_ == 0) return false;
    // The callback runs before the driver is asked, so the controls stay disabled even if
    // mfiBeginUpdate refuses; the state then stays ImageReady.
    if (disableInteractive) disableInteractive();
    std::span<const uint8_t> image(updateImage_.data(), updateImageSize_);
    if (!driver.mfiBeginUpdate(image, ImageWordSum(image), 0)) return false;
    state_ = ButtonState::Writing;
    transfer_ = {};
    stalledLabel_.clear();
    return true;
}

bool FirmwareUpdateGroup::watchTransfer(const mfi& driver, int64_t nowMs) {
    if (state_ != ButtonState::Writing) return false;
    if (!transfer_.started()) {
        transfer_.start(driver, nowMs);
    } else {
        transfer_.observe(driver, nowMs);
    }
    // The driver repeats the step every second whether or not the device answers, so only the
    // transfer's own progress counts; a write that has ended (done or failed) is never stalled.
    std::string notice;
    const int64_t idle = transfer_.sinceProgressMs(nowMs);
    // The seconds are truncated: after 12,345 ms idle the label says 12, so the text changes about
    // once a second while stalled.
    if (!transfer_.ended() && idle >= kStallNoticeMs) notice = StalledLabel(idle / 1000);
    // Returning false for an unchanged text spares the caller a redraw on each tick.
    if (notice == stalledLabel_) return false;
    stalledLabel_ = std::move(notice);
    return true;
}

// Only progress updates the position. While a stall notice is set, label() shows that notice
// instead of these texts.
bool FirmwareUpdateGroup::onTransferEvent(LinkEvent e, int progressPercent) {
    if (e == LinkEvent::kProgress) {
        progress_ = progressPercent;
        label_ = std::to_string(progressPercent) + "%";
        return true;
    }
    if (e == LinkEvent::kOverSent) {
        label_ = kLabelOverSent;
        return true;
    }
    if (e == LinkEvent::kUpdateDone) {
        label_ = kLabelUpdateDone;
        return true;
    }
    return false;
}

}  // namespace qv7
