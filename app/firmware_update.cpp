// The update group: an offer held and written from the UI thread.
#include "app/firmware_update.h"

#include <algorithm>
#include <span>

#include "common/gbk_text.h"
#include "device/firmware_image.h"
#include "device/mfi.h"

namespace qv7 {

std::string StalledLabel(int64_t seconds) {
    return "写入停滞，已 " + std::to_string(seconds) + " 秒无进展，请检查连接";
}

void FirmwareUpdateGroup::reset() {
    updateImageSize_ = 0;
    state_ = ButtonState::NoOffer;
    progress_ = 0;
    label_ = "0%";
    transfer_ = {};
    stalledLabel_.clear();
}

void FirmwareUpdateGroup::store(const FirmwareOffer& offer) {
    // An empty or oversized offer changes nothing: the previously held image, state and labels
    // stay.
    if (offer.image.empty() || offer.image.size() > kMaxFirmwareImage) return;
    // Zeroing first keeps a shorter new image from leaving the old image's tail in the buffer.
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
    return state_ == ButtonState::NoOffer ? kUpdateCaptionNoOffer : kUpdateCaptionReady;
}

std::string FirmwareUpdateGroup::UpdatePrompt(std::string_view currentFirmwareVersion) const {
    return "改善内容：" + updateDescription_ + "\n" + "当前版本：" + std::string(currentFirmwareVersion) + "\n" +
           "新的版本：" + updateSoftwareVersion_ + "\n" + "更新过程中请保持Tolka连接电脑\n" + "是否需要更新？";
}

bool FirmwareUpdateGroup::OnUpdateButton(mfi& driver, const Confirm& confirm,
                                         const std::function<void()>& disableInteractive) {
    // Only ImageReady goes on, so clicks while Writing or with no offer do nothing.
    if (updateImageSize_ == 0 || state_ != ButtonState::ImageReady) return false;
    std::string prompt = UpdatePrompt(gbk::toUtf8Display(driver.identity().FirmwareVersion));
    // A missing Confirm counts as Cancel, and nothing is sent.
    if (!confirm || !confirm(prompt, kUpdatePromptCaption)) return false;
    return BeginFirmwareWrite(driver, disableInteractive);
}

bool FirmwareUpdateGroup::BeginFirmwareWrite(mfi& driver, const std::function<void()>& disableInteractive) {
    if (updateImageSize_ == 0) return false;
    // This runs before mfiBeginUpdate. If the driver then refuses, the state stays ImageReady and
    // the button stays enabled.
    if (disableInteractive) disableInteractive();
    std::span<const uint8_t> image(updateImage_.data(), updateImageSize_);
    // The checksum covers exactly updateImageSize_ bytes, never the zero padding behind them.
    if (!driver.mfiBeginUpdate(image, ImageWordSum(image), 0)) return false;
    state_ = ButtonState::Writing;
    transfer_ = {};
    stalledLabel_.clear();
    return true;
}

bool FirmwareUpdateGroup::watchTransfer(const mfi& driver, int64_t nowMs) {
    if (state_ != ButtonState::Writing) return false;
    // BeginFirmwareWrite cleared transfer_, so the first look here starts the clock at nowMs.
    // Later looks record the driver's progress.
    if (!transfer_.started()) {
        transfer_.start(driver, nowMs);
    } else {
        transfer_.observe(driver, nowMs);
    }
    // The driver repeats the step every second whether or not the device answers, so only the
    // transfer's own progress counts; a write that has ended (done or failed) is never stalled.
    std::string notice;
    const int64_t idle = transfer_.sinceProgressMs(nowMs);
    // Integer division rounds down: 12,500 ms without progress gives StalledLabel(12). Below
    // 10,000 ms the notice is empty.
    if (!transfer_.ended() && idle >= kStallNoticeMs) notice = StalledLabel(idle / 1000);
    // Returning false when the text is unchanged lets the caller repaint only on change. The
    // notice clears once, returning true, when progress resumes or the write ends.
    if (notice == stalledLabel_) return false;
    stalledLabel_ = std::move(notice);
    return true;
}

bool FirmwareUpdateGroup::onTransferEvent(LinkEvent e, int progressPercent) {
    // Only progress moves the bar. The over-sent and done events replace the label and leave the
    // bar where it was. Any other event changes nothing.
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
