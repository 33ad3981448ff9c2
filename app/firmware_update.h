// The firmware update as the user meets it: the held image, the update button, its prompt and progress texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "device/link_event.h"
#include "device/transfer_progress.h"
#include "update/firmware_offer.h"

namespace qv7 {

class mfi;

inline constexpr const char* kUpdateCaptionNoOffer = "无新版本";
inline constexpr const char* kUpdateCaptionReady = "有新版本,点击更新";
inline constexpr const char* kUpdatePromptCaption = "更新提醒";
inline constexpr const char* kLabelOverSent = "下载完成，等待写入";
inline constexpr const char* kLabelUpdateDone = "写入完成，更新成功";
// Label 1076 while a write has made no progress for kStallNoticeMs or more: "写入停滞，已 N 秒无进展，请检查连接".
inline constexpr int64_t kStallNoticeMs = 10'000;
std::string StalledLabel(int64_t seconds);

// The update group of the main window without its widgets: the held image, the button's state and
// the progress texts. Used on the UI thread only.
class FirmwareUpdateGroup {
public:
    enum class ButtonState { NoOffer, ImageReady, Writing };

    // Window initialisation and device removal: no image, progress 0, label "0%".
    void reset();
    // A later offer replaces the held one and re-arms the button.
    void store(const FirmwareOffer& offer);

    ButtonState state() const { return state_; }
    const char* buttonCaption() const;
    bool buttonEnabled() const { return state_ == ButtonState::ImageReady; }
    int progressPosition() const { return progress_; }
    // The stall notice while there is one, otherwise the text of the last transfer event.
    const std::string& label() const { return stalledLabel_.empty() ? label_ : stalledLabel_; }

    uint32_t updateImageSize() const { return updateImageSize_; }
    const std::array<uint8_t, kMaxFirmwareImage>& updateImage() const { return updateImage_; }
    const std::string& updateDescription() const { return updateDescription_; }
    const std::string& updateSoftwareVersion() const { return updateSoftwareVersion_; }

    // The confirmation text for the device now running `currentFirmwareVersion`.
    std::string UpdatePrompt(std::string_view currentFirmwareVersion) const;

    using Confirm = std::function<bool(const std::string& text, const std::string& caption)>;

    // The button's handler: with an image held, asks `confirm` (OK and Cancel, caption "更新提醒")
    // and on OK runs BeginFirmwareWrite. True when the write started; Cancel changes nothing.
    bool OnUpdateButton(mfi& driver, const Confirm& confirm, const std::function<void()>& disableInteractive = {});
    // Calls `disableInteractive` (no setting may go out during the transfer), hands the image to
    // the driver with its checksum and region 0, and disables the button.
    bool BeginFirmwareWrite(mfi& driver, const std::function<void()>& disableInteractive = {});

    // The driver's transfer events (progress, over-sent, update-done); true when the label changed.
    bool onTransferEvent(LinkEvent e, int progressPercent);
    // Looks at the write in progress, at every step-timer tick and transfer event: from kStallNoticeMs
    // without progress on, the label says how long the write has stood still, until it moves again.
    // The first call after BeginFirmwareWrite starts the count. True when the label changed.
    bool watchTransfer(const mfi& driver, int64_t nowMs);
    // A write watchTransfer has not yet seen end: it still wants to be looked at every tick.
    bool watching() const { return state_ == ButtonState::Writing && !transfer_.ended(); }

private:
    std::array<uint8_t, kMaxFirmwareImage> updateImage_{};
    uint32_t updateImageSize_ = 0;
    std::string updateDescription_;
    std::string updateSoftwareVersion_;
    ButtonState state_ = ButtonState::NoOffer;
    int progress_ = 0;
    std::string label_ = "0%";
    TransferProgress transfer_;
    std::string stalledLabel_;
};

}  // namespace qv7
