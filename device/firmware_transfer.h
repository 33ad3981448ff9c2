// A firmware write as the driver carries it: the request it waits on, how much of the image the device
// has taken, and how each answer of the device moves it on. The driver owns the link and the step timer;
// the transfer tells it which request to send.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "device/commands.h"
#include "device/link_event.h"

namespace qv7 {

// What the transfer asks of the driver that carries it.
class TransferDriver {
public:
    virtual ~TransferDriver() = default;
    // Sends this step's request now and again at every tick, until another step replaces it.
    virtual void runStep(int step) = 0;
    // Leaves the transfer's steps: ticks (also while a message box is open) send nothing.
    virtual void stopSteps() = 0;
    virtual void traceLine(std::string_view line) = 0;
    virtual void showError(const std::string& text) = 0;
    virtual void raise(LinkEvent e) = 0;
};

class FirmwareTransfer {
public:
    explicit FirmwareTransfer(TransferDriver& driver) : driver_(driver) {}
    FirmwareTransfer(const FirmwareTransfer&) = delete;
    FirmwareTransfer& operator=(const FirmwareTransfer&) = delete;

    // Takes the image; false (and nothing changes) for an empty one or one above 196,608 bytes. The caller
    // then runs the update start.
    bool begin(std::span<const uint8_t> image, uint32_t checksum, uint8_t region);
    // The conversation starts over: a transfer that broke off is started again from the beginning.
    void abandon() { stage_ = 0; }

    // The driver runs `step`: when it is one of the transfer's requests, the transfer now waits on it.
    void noteStep(int step);
    // The application bytes of the transfer's request `step` (the unlock code is made from the device's
    // serial tail); false when `step` is none of the transfer's or there is nothing to send.
    bool buildRequest(int step, std::span<const uint8_t, cmd::kSerialTailBytes> serialTail, std::vector<uint8_t>& out);
    // A data block has been built: the percentage its progress event shows.
    void noteBlockBuilt();
    // A reply of the device; `reply` stands after the reply code, and bytes the reply left out read as
    // zero. False when `code` is none of the transfer's replies.
    bool onReply(uint8_t code, ByteReader reply);
    // A setting sent during the write took its step; true when the write's outstanding request has been
    // sent again (a repeated request is answered and the extra answer ignored).
    bool resume();

    // The request whose reply the transfer waits for (its step number), 0 when none.
    int stage() const { return stage_; }
    int bytesAcknowledged() const { return bytesAcknowledged_; }
    int imageLength() const { return imageLength_; }
    int progressPercent() const { return progressPercent_; }

private:
    // True when a transfer is running and its outstanding request is the one `requestStep` sends.
    bool answersStage(int requestStep) const { return imageLength_ > 0 && stage_ == requestStep; }
    void onBlockReply(ByteReader reply);
    void end();
    void fail(const char* fmt, uint8_t status);
    void trace(const std::string& line) { driver_.traceLine(line); }

    TransferDriver& driver_;
    std::vector<uint8_t> image_;
    int imageLength_ = 0;
    uint32_t imageChecksum_ = 0;
    uint8_t region_ = 0;
    int bytesAcknowledged_ = 0;
    int echoedOffset_ = 0;
    int progressPercent_ = 0;
    // A setting replaces the driver's step during a transfer; this remembers where the transfer stands.
    int stage_ = 0;
    std::array<uint8_t, cmd::kChallengeBytes> challenge_{};
};

}  // namespace qv7
