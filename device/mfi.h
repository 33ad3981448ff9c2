// The protocol driver: step machine, link receive path, commands and their replies. A firmware write is
// its own object (device/firmware_transfer.h), which the driver carries.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_writer.h"
#include "device/commands.h"
#include "device/firmware_caps.h"
#include "device/firmware_transfer.h"
#include "device/link_event.h"
#include "device/link_packet.h"
#include "params/parameter_set.h"

namespace qv7 {

// Modal notices (text and caption as the user sees them, UTF-8).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
};

enum Step : uint8_t {
    kStepDetect = 0,
    kStepAckSync = 1,
    kStepStartIdentification = 2,
    kStepIdentificationAccepted = 3,
    kStepStartEAProtocolSession = 4,
    kStepGetCpSerial = 5,
    kStepUpdateUnlock = 6,
    kStepUpdateUnlockCode = 7,
    kStepUpdateSelect = 8,
    kStepUpdateStart = 9,
    kStepUpdateData = 10,
    kStepUpdateOver = 11,
    kStepUpdateErase = 12,
    kStepClean = 13,
    kStepGetPara = 14,
    kStepSetPara = 15,
    kStepSetMix = 16,
    kStepSetCharge = 17,
    kStepSetMode = 18,
    kStepGetParaName = 19,
    kStepNone = 20,
    kStepSetRepPara = 21,
    kStepSetAdvanced = 22,
    kStepIdle = 100,
};

const char* stepName(int step);  // the diagnostic name, or nullptr for steps that write none

struct DeviceIdentity {
    std::string Name, ModelIdentifier, Manufacturer, SerialNumber, FirmwareVersion, HardwareVersion;
};

class mfi : private TransferDriver {
public:
    static constexpr int kStepTimerMs = 1000;

    mfi();
    mfi(const mfi&) = delete;  // its transfer refers back to it
    mfi& operator=(const mfi&) = delete;

    void setEventSink(LinkEventSink* sink) { eventSink_ = sink; }
    void setMessageSink(MessageSink* sink) { messageSink_ = sink; }
    // Where diagnostic lines go; standard output unless set.
    void setDiagnostics(LineWriter out) { diag_ = orStdout(std::move(out)); }

    void mfiInit();
    void mfiStart();
    void mfiStep();
    void mfiReceive(const uint8_t* report, int length);
    void mfiReceive(std::span<const uint8_t> report) { mfiReceive(report.data(), static_cast<int>(report.size())); }

    void mfiSetPara(const ParameterSet& set);
    int mfiSetAdvanced(const AdvancedSettings& settings);
    void mfiSetMix(int value);
    void mfiSetCharge(int value);
    void mfiSetMode(int mode);
    void mfiSetRepPara(const ParameterSet& set, const uint8_t* name, int nameLength, int keyIndex);
    // False (and nothing changes) for an empty image or one above 196,608 bytes.
    bool mfiBeginUpdate(std::span<const uint8_t> image, uint32_t checksum, uint8_t region = 0);

    bool mfiVersionAbove(int n) const;
    FirmwareCaps firmware() const { return FirmwareCaps::fromVersion(identity_.FirmwareVersion); }
    bool isOriginalFirmware() const { return firmware().original; }
    int parameterCount() const;
    bool mfiParamsReceived() const { return paramsReceived_ != 0; }
    int mfiCheckPara(const ParameterSet& set, int count) const;
    int mfiCheckAdvanced(const AdvancedSettings& settings) const;

    // The main window's side of the pending packet.
    std::span<const uint8_t> pendingPacket() const {
        return {outPacket_.data(), static_cast<std::size_t>(pendingLength_)};
    }
    int pendingLength() const { return pendingLength_; }
    void clearPending() { pendingLength_ = 0; }

    int step() const { return step_; }
    // No step to repeat and nothing left to write: a tick of the step timer would send nothing and
    // change nothing, so the timer may sleep until a step re-arms it.
    bool mfiIdle() const { return !repeats(step_) && pendingLength_ == 0; }
    uint8_t seq() const { return seq_; }
    uint8_t ack() const { return ack_; }
    int startMode() const { return startMode_; }
    void setStartMode(int mode) { startMode_ = mode; }
    int detectCount() const { return detectCount_; }
    int progressPercent() const { return transfer_.progressPercent(); }

    const DeviceIdentity& identity() const { return identity_; }
    const std::string& chipSerial() const { return chipSerial_; }
    const std::string& batteryText() const { return batteryText_; }
    const ParameterSet& deviceParameters() const { return deviceSet_; }
    const AdvancedSettings& deviceAdvanced() const { return deviceAdvanced_; }
    // Text of quick-key slot k up to its first zero byte (GBK bytes).
    std::string quickKeyName(int k) const;
    std::array<uint8_t, cmd::kSerialTailBytes> serialTail() const { return serialTail_; }
    int bytesAcknowledged() const { return transfer_.bytesAcknowledged(); }
    int imageLength() const { return transfer_.imageLength(); }
    const FirmwareTransfer& transfer() const { return transfer_; }

private:
    // Steps a tick builds and sends again; the others only hand over what is pending.
    static bool repeats(int step) { return step != kStepNone && step <= kStepSetAdvanced; }

    // What the transfer asks of the driver.
    void runStep(int newStep) override;
    void stopSteps() override { step_ = kStepIdle; }
    void traceLine(std::string_view line) override { diag_(line); }
    void showError(const std::string& text) override;
    void raise(LinkEvent e) override;

    void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void message(const char* fmt, int a, int b, const char* caption);

    void setPending(std::span<const uint8_t> bytes);
    void buildData(std::span<const uint8_t> application);
    void buildStep();

    void processPacket(std::span<const uint8_t> q);
    void readIdentification(const link::ControlMessage& msg);
    void onApplication(std::span<const uint8_t> payload);
    void onParameterReply(std::span<const uint8_t> p);
    void settingDone();

    LinkEventSink* eventSink_ = nullptr;
    MessageSink* messageSink_ = nullptr;
    LineWriter diag_ = orStdout({});

    uint8_t step_ = kStepIdle;
    uint8_t seq_ = 1;
    uint8_t ack_ = 0;
    int detectCount_ = 0;
    int startMode_ = 1;
    std::array<uint8_t, 128> outPacket_{};
    int pendingLength_ = 0;
    uint32_t paramsReceived_ = 0;
    int setParaCount_ = 0;

    // Receive state.
    std::array<uint8_t, link::kMaxReport> lastReport_{};
    bool expectingStart_ = true;
    std::array<uint8_t, link::kReassemblySize> reassembly_{};
    int filled_ = 0;
    int remaining_ = 0;
    int total_ = 0;

    DeviceIdentity identity_;
    std::string chipSerial_;
    std::string batteryText_;

    ParameterSet deviceSet_{}, pendingSet_{};
    AdvancedSettings deviceAdvanced_{}, pendingAdvanced_{};
    uint8_t mixValue_ = 0, chargeValue_ = 0, mode_ = 0;

    ParameterSet keyPreset_{};
    std::array<uint8_t, cmd::kNameArea> keyName_{};
    uint8_t keyNameLength_ = 0;
    uint8_t keyIndex_ = 0;
    std::array<std::array<uint8_t, 1 + cmd::kNameArea>, cmd::kQuickKeys> keyNames_{};

    FirmwareTransfer transfer_{*this};
    std::array<uint8_t, cmd::kSerialTailBytes> serialTail_{};
};

}  // namespace qv7
