// The firmware write's bookkeeping and the rules by which the device's answers move it on.
#include "device/firmware_transfer.h"

#include <algorithm>
#include <cstdio>

#include "device/firmware_image.h"
#include "device/mfi.h"

namespace qv7 {

namespace {

bool isUpdateRequest(int step) {
    switch (step) {
    case kStepClean:
    case kStepUpdateUnlock:
    case kStepUpdateUnlockCode:
    case kStepUpdateSelect:
    case kStepUpdateStart:
    case kStepUpdateErase:
    case kStepUpdateData:
    case kStepUpdateOver:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool FirmwareTransfer::begin(std::span<const uint8_t> image, uint32_t checksum, uint8_t region) {
    if (image.empty() || image.size() > static_cast<std::size_t>(cmd::kMaxImage)) return false;
    image_.assign(image.begin(), image.end());
    imageLength_ = static_cast<int>(image.size());
    imageChecksum_ = checksum;
    region_ = region;
    bytesAcknowledged_ = 0;
    echoedOffset_ = 0;
    return true;
}

void FirmwareTransfer::noteStep(int step) {
    if (isUpdateRequest(step)) stage_ = step;
}

bool FirmwareTransfer::buildRequest(int step, std::span<const uint8_t, cmd::kSerialTailBytes> serialTail,
                                    std::vector<uint8_t>& out) {
    switch (step) {
    case kStepUpdateUnlock:
        out = {cmd::kUpdateUnlock};
        return true;
    case kStepUpdateUnlockCode: {
        const auto code = unlockCode(challenge_, serialTail);
        out = {cmd::kUpdateUnlockCode};
        out.insert(out.end(), code.begin(), code.end());
        return true;
    }
    case kStepUpdateSelect:
        out = {cmd::kUpdateSelect, static_cast<uint8_t>(region_ + 1), static_cast<uint8_t>(~region_)};
        return true;
    case kStepUpdateStart: {
        out = {cmd::kUpdateStart};
        ByteWriter(out).u32le(static_cast<uint32_t>(imageLength_)).u32le(imageChecksum_);
        // "Date" for "Data" is verbatim on purpose: tests and users' log readers match the line.
        char line[96];
        std::snprintf(line, sizeof line, "UpdateDateFileLength(%d), UpdateCheckSum(0x%08x)\n", imageLength_,
                      imageChecksum_);
        trace(line);
        return true;
    }
    case kStepUpdateData: {
        const int n = std::min(cmd::kBlockSize, imageLength_ - bytesAcknowledged_);
        if (n <= 0) return false;
        out = {cmd::kUpdateData};
        ByteWriter(out).u32le(static_cast<uint32_t>(bytesAcknowledged_)).u8(static_cast<uint8_t>(n));
        const auto from = image_.begin() + bytesAcknowledged_;
        out.insert(out.end(), from, from + n);
        return true;
    }
    case kStepUpdateOver:
        out = {cmd::kUpdateOver};
        return true;
    case kStepUpdateErase:
        out = {cmd::kUpdateErase};
        return true;
    case kStepClean:
        out = {cmd::kClean, cmd::kCleanArgument};
        return true;
    default:
        return false;
    }
}

void FirmwareTransfer::noteBlockBuilt() {
    progressPercent_ =
        imageLength_ > 0 ? static_cast<int>(static_cast<int64_t>(bytesAcknowledged_) * 100 / imageLength_) : 0;
}

bool FirmwareTransfer::onReply(uint8_t code, ByteReader reply) {
    const uint8_t status = ByteReader(reply).u8();
    switch (code) {
    case cmd::kReplyClean:
        // A locked device answers the start (or a clean) with this: the unlock preamble comes first.
        if (stage_ == kStepUpdateStart || stage_ == kStepClean) driver_.runStep(kStepUpdateUnlock);
        return true;
    case cmd::kReplyUnlock: {
        if (!answersStage(kStepUpdateUnlock)) return true;
        std::string line = "unlock[12]=  ";
        char hex[8];
        for (auto& b : challenge_) {
            b = reply.u8();
            std::snprintf(hex, sizeof hex, "0x%02x ", b);
            line += hex;
        }
        trace(line + "\n");
        driver_.runStep(kStepUpdateUnlockCode);
        return true;
    }
    case cmd::kReplyUnlockCode:
        if (!answersStage(kStepUpdateUnlockCode)) return true;
        if (status == 1) driver_.runStep(kStepUpdateSelect);
        else fail("解锁失败,0x%02x！", status);
        return true;
    case cmd::kReplySelect:
        if (!answersStage(kStepUpdateSelect)) return true;
        if (status == 1) driver_.runStep(kStepUpdateStart);
        else fail("选择升级区域失败,0x%02x！", status);
        return true;
    case cmd::kReplyUpdateStart:
        if (!answersStage(kStepUpdateStart)) return true;
        if (status == 1) driver_.runStep(kStepUpdateErase);
        else fail("开始升级失败,0x%02x！", status);
        return true;
    case cmd::kReplyUpdateErase:
        if (!answersStage(kStepUpdateErase)) return true;
        if (status != 1) {
            fail("擦除失败,0x%02x！", status);
        } else {
            bytesAcknowledged_ = 0;
            driver_.runStep(kStepUpdateData);
        }
        return true;
    case cmd::kReplyUpdateData:
        if (answersStage(kStepUpdateData)) onBlockReply(reply);
        return true;
    case cmd::kReplyUpdateOver: {
        if (!answersStage(kStepUpdateOver)) return true;
        end();
        char line[40];
        std::snprintf(line, sizeof line, "CMD_UPDATE_OVER_OK(0x%02x)\n", status);
        trace(line);
        if (status == 1) driver_.raise(LinkEvent::kUpdateDone);
        return true;
    }
    default:
        return false;
    }
}

void FirmwareTransfer::onBlockReply(ByteReader reply) {
    // With the one-second repetition, a late or duplicated request puts two replies for one block on the
    // wire. A reply naming an offset the transfer has already passed answers a block that was counted:
    // counting it again would skip a block the device never took, and the device would then refuse every
    // later one. Any other offset is a device that echoes otherwise than we read it; waiting for the
    // offset we expect would resend the block for ever, so it moves the transfer on by what it took.
    const uint8_t status = reply.u8();
    echoedOffset_ = static_cast<int>(reply.u32le());
    const uint8_t echoedLength = reply.u8();
    const int sent = std::min(cmd::kBlockSize, imageLength_ - bytesAcknowledged_);
    if (status == 1) {
        if (echoedOffset_ != bytesAcknowledged_) {
            trace("error!!!!!!!!!!!!!!!\n");
            if (echoedOffset_ < bytesAcknowledged_) return;  // late or repeated: changes nothing
        }
        if (echoedLength > sent) {
            // The device claims bytes it was never sent: its count can no longer be trusted.
            end();
            char text[256];
            std::snprintf(text, sizeof text, "写入固件失败：设备确认了%d字节，本块只有%d字节！", echoedLength, sent);
            driver_.showError(text);
            return;
        }
        if (echoedLength == 0) return;  // nothing taken: the timer repeats the block
        bytesAcknowledged_ += echoedLength;
        driver_.runStep(bytesAcknowledged_ < imageLength_ ? kStepUpdateData : kStepUpdateOver);
    } else if (status == 2) {
        trace("error3333!!!!!!!!!!!!!!!\n");
        // A refusal names the offset the device holds; resume there when it lies behind ours. One that
        // names a later offset answers a request from before a resume and changes nothing.
        if (echoedOffset_ > bytesAcknowledged_ || echoedOffset_ < 0) return;
        bytesAcknowledged_ = echoedOffset_;
        driver_.runStep(kStepUpdateData);
    } else {
        trace("error222!!!!!!!!!!!!!!!\n");
    }
}

bool FirmwareTransfer::resume() {
    if (stage_ == 0 || imageLength_ <= 0) return false;
    driver_.runStep(stage_);
    return true;
}

void FirmwareTransfer::end() {
    driver_.stopSteps();
    stage_ = 0;
}

void FirmwareTransfer::fail(const char* fmt, uint8_t status) {
    end();
    char text[256];
    std::snprintf(text, sizeof text, fmt, status);
    driver_.showError(text);
}

}  // namespace qv7
