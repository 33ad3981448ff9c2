// The protocol driver. Runs on one thread; never touches the device itself.
#include "device/mfi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/byte_io.h"

namespace qv7 {

namespace {

// Verbatim on purpose, misspellings included: tests and users' log readers match these names.
// clang-format off
constexpr const char* kStepNames[] = {
    "mfiDecete",   "iPodAckSync", "StartIdentification", "IdentificationAccepted", "StartEAProtocolSession",
    "getCpSerail", "updateUnlock", "updateUnlockCode",   "updateSelect",           "updateStart",
    "updateData",  "updateOver",   "updateEarse",        "clean",                  "getpara",
    "setpara",     "setmix",       "setcharge",          "setmode",                "sGetParaName",
    nullptr,       "SetRepPara",   "SetAdvanced",
};
// clang-format on

// Replies are read the way the device's fixed receive area holds them: whatever a short reply leaves
// out reads as zero.
class ZeroPadded {
public:
    // A payload longer than the area is cut to it; bytes past a shorter one keep area_'s zero
    // initialisation.
    explicit ZeroPadded(std::span<const uint8_t> payload) {
        std::copy_n(payload.begin(), std::min(payload.size(), area_.size()), area_.begin());
    }
    // The area is eight bytes larger than the largest application payload, so a fixed-offset read
    // near its end stays inside and reads zero.
    ByteReader at(std::size_t offset) const { return ByteReader(area_, offset); }
    uint8_t operator[](std::size_t offset) const { return at(offset).u8(); }

private:
    std::array<uint8_t, link::kMaxApplication + 8> area_{};
};

constexpr std::size_t kIdentificationArea = 1024;

// Without a zero byte the whole span becomes the text.
std::string textUpToZero(std::span<const uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace

const char* stepName(int step) {
    // Negative steps and those past the table's end read as "idle".
    if (step >= 0 && step < static_cast<int>(std::size(kStepNames))) return kStepNames[step];
    return "idle";
}

mfi::mfi() { mfiInit(); }

// seq_ restarts at 1 and ack_ at 0, reassembly waits for a new packet start, and any firmware
// transfer in progress is abandoned.
void mfi::mfiInit() {
    step_ = kStepIdle;
    seq_ = 1;
    ack_ = 0;
    detectCount_ = 0;
    paramsReceived_ = 0;
    setParaCount_ = 0;
    lastReport_.fill(0);
    expectingStart_ = true;
    filled_ = remaining_ = total_ = 0;
    identity_ = {};
    chipSerial_.clear();
    transfer_.abandon();
}

void mfi::raise(LinkEvent e) {
    if (eventSink_) eventSink_->onLinkEvent(e);
}

void mfi::showError(const std::string& text) {
    if (messageSink_) messageSink_->showMessage(text, "Error");
}

void mfi::trace(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // A negative result means formatting failed: nothing is traced.
    if (n < 0) return;
    // vsnprintf returns the full length the line would have had: a 600-character line gives n =
    // 600 and is cut to the 511 bytes stored before the terminator.
    const std::string_view line(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
    diag_(line);
}

void mfi::message(const char* fmt, int a, int b, const char* caption) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b);
    if (messageSink_) messageSink_->showMessage(text, caption);
}

bool mfi::mfiVersionAbove(int n) const { return firmware().above(n); }

int mfi::parameterCount() const { return static_cast<int>(firmware().parameterCount()); }

int mfi::mfiCheckPara(const ParameterSet& set, int count) const {
    // The version predicate lets the check accept what the connected firmware supports.
    return checkParameterSet(set, count, [this](int n) { return mfiVersionAbove(n); });
}

int mfi::mfiCheckAdvanced(const AdvancedSettings& settings) const {
    return checkAdvancedSettings(settings, [this](int n) { return mfiVersionAbove(n); });
}

std::string mfi::quickKeyName(int k) const {
    if (k < 0 || k >= cmd::kQuickKeys) return {};
    const auto& slot = keyNames_[static_cast<std::size_t>(k)];
    // Byte 0 of a slot holds the name's length and the name follows; slots are zero-filled before
    // names are copied, so the text stops at the name's end. An out-of-range k gives empty text.
    return textUpToZero(std::span(slot).subspan(1));
}

// ---- setters ----

void mfi::mfiStart() { runStep(kStepDetect); }

void mfi::mfiSetPara(const ParameterSet& set) {
    // A set failing the check is dropped silently; setParaCount_ counts only sets sent, for the
    // trace line.
    if (mfiCheckPara(set, parameterCount()) != 0) return;
    pendingSet_ = set;
    runStep(kStepSetPara);
    trace("mfiSetPara(%d)\n", setParaCount_++);
}

int mfi::mfiSetAdvanced(const AdvancedSettings& settings) {
    if (const int code = mfiCheckAdvanced(settings); code != 0) return code;
    pendingAdvanced_ = settings;
    runStep(kStepSetAdvanced);
    return 0;
}

void mfi::mfiSetMix(int value) {
    if (value != 0 && value != 1) return;
    mixValue_ = static_cast<uint8_t>(value);
    runStep(kStepSetMix);
}

void mfi::mfiSetCharge(int value) {
    if (value != 0 && value != 1) return;
    chargeValue_ = static_cast<uint8_t>(value);
    runStep(kStepSetCharge);
}

void mfi::mfiSetMode(int mode) {
    if (mode < 0) return;
    // Only the low byte is kept: 260 is sent as 4.
    mode_ = static_cast<uint8_t>(mode & 0xFF);
    runStep(kStepSetMode);
}

void mfi::mfiSetRepPara(const ParameterSet& set, const uint8_t* name, int nameLength, int keyIndex) {
    // Key index 0 to 2 and a name of at most kMaxNameBytes; a bad argument changes nothing.
    if (nameLength < 0 || nameLength > cmd::kMaxNameBytes || keyIndex < 0 || keyIndex > 2) return;
    keyPreset_ = set;
    keyName_.fill(0);
    if (nameLength > 0) std::memcpy(keyName_.data(), name, static_cast<std::size_t>(nameLength));
    keyNameLength_ = static_cast<uint8_t>(nameLength);
    keyIndex_ = static_cast<uint8_t>(keyIndex);
    runStep(kStepSetRepPara);
}

bool mfi::mfiBeginUpdate(std::span<const uint8_t> image, uint32_t checksum, uint8_t region) {
    if (!transfer_.begin(image, checksum, region)) return false;
    runStep(kStepUpdateStart);
    return true;
}

// ---- step machine ----

void mfi::setPending(std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), outPacket_.begin());
    pendingLength_ = static_cast<int>(bytes.size());
}

void mfi::buildData(std::span<const uint8_t> application) {
    // An oversized payload builds nothing: whatever was pending stays.
    if (auto p = link::buildData(seq_, ack_, application)) setPending(*p);
}

void mfi::runStep(int newStep) {
    // step_ is set before the transfer is told and before mfiStep builds the packet from it.
    step_ = static_cast<uint8_t>(newStep);
    transfer_.noteStep(newStep);
    mfiStep();
}

void mfi::mfiStep() {
    const int current = step_;
    // For a step repeats() rejects, nothing is built; the event goes out with whatever packet is
    // already pending.
    if (!repeats(current)) {
        raise(LinkEvent::kPacketReady);
        return;
    }
    buildStep();
    if (current == kStepDetect) {
        ++detectCount_;
        // From the third detect in a row, with startMode_ 1, the next step becomes identification;
        // the packet just built is still the detect.
        if (detectCount_ > 2 && startMode_ == 1) step_ = kStepStartIdentification;
    }
    if (current == kStepAckSync) detectCount_ = 0;
    // Each firmware data block is counted and reported as progress instead of PacketReady, and is
    // not traced.
    if (current == kStepUpdateData) {
        transfer_.noteBlockBuilt();
        raise(LinkEvent::kProgress);
        return;
    }
    if (current == kStepUpdateOver) raise(LinkEvent::kOverSent);
    trace("%s\n", stepName(current));
    raise(LinkEvent::kPacketReady);
}

void mfi::buildStep() {
    std::vector<uint8_t> a;  // application bytes of a data-session command
    // Link-session steps set whole packets and return; data-session steps gather their command in
    // a and fall through to buildData.
    switch (step_) {
    case kStepDetect:
        setPending(link::kDetect);
        return;
    case kStepAckSync:
        setPending(link::build(link::kControlSyncAck, seq_, ack_, link::kSessionLink, link::kLinkParameters));
        return;
    case kStepStartIdentification:
        setPending(link::buildControlMessage(seq_, ack_, link::kMsgStartIdentification, {}));
        return;
    case kStepIdentificationAccepted:
        setPending(link::buildControlMessage(seq_, ack_, link::kMsgIdentificationAccepted, {}));
        return;
    case kStepStartEAProtocolSession: {
        std::vector<uint8_t> params;
        const uint8_t protocol[] = {0x00};
        const uint8_t session[] = {0x00, 0x00};
        link::appendParameter(params, 0, protocol);
        link::appendParameter(params, 1, session);
        setPending(link::buildControlMessage(seq_, ack_, link::kMsgStartEAProtocolSession, params));
        return;
    }
    case kStepGetCpSerial:
        a = {cmd::kGetCpSerial};
        break;
    case kStepGetPara:
        a = {cmd::kGetPara, static_cast<uint8_t>(firmware().twoByteGetPara ? 2 : 1)};
        break;
    case kStepSetPara: {
        const auto b = pendingSet_.bytes();
        a = {cmd::kSetPara};
        // Only as many parameter bytes as the firmware knows are sent.
        a.insert(a.end(), b.begin(), b.begin() + parameterCount());
        break;
    }
    case kStepSetMix:
        // The value is followed by a flag byte: mix 1 sends {kSetMix, 1, 0xFF}, mix 0 sends
        // {kSetMix, 0, 0x00}.
        a = {cmd::kSetMix, mixValue_, static_cast<uint8_t>(mixValue_ ? 0xFF : 0x00)};
        break;
    case kStepSetCharge:
        a = {cmd::kSetCharge, chargeValue_, static_cast<uint8_t>(chargeValue_ ? 0xFF : 0x00)};
        break;
    case kStepSetMode:
        a = {cmd::kSetMode, mode_};
        break;
    case kStepGetParaName:
        a = {cmd::kGetParaName};
        break;
    case kStepSetRepPara: {
        // Checked again because these values size the inserts below; on failure nothing is built
        // and the previous pending packet stays.
        if (keyNameLength_ > cmd::kMaxNameBytes || keyIndex_ > 2) return;
        const auto b = keyPreset_.bytes();
        // Layout: code, key index, kSetRepParaSetLength, name length, then the whole preset and
        // the name's bytes.
        a = {cmd::kSetRepPara, keyIndex_, cmd::kSetRepParaSetLength, keyNameLength_};
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), keyName_.begin(), keyName_.begin() + keyNameLength_);
        break;
    }
    case kStepSetAdvanced: {
        const auto b = pendingAdvanced_.bytes();
        a = {cmd::kSetAdvanced};
        a.insert(a.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(firmware().advancedCount()));
        break;
    }
    default:
        // The firmware write's requests, or nothing.
        if (!transfer_.buildRequest(step_, serialTail_, a)) return;
        break;
    }
    buildData(a);
}

// ---- receive path ----

void mfi::mfiReceive(const uint8_t* report, int length) {
    // A report that builds no reply leaves nothing to send, not the previous report's packet.
    pendingLength_ = 0;
    // Reports longer than the transport's 128-byte maximum are foreign: drop them.
    if (report == nullptr || length <= 0 || length > static_cast<int>(link::kMaxReport)) return;
    const std::span<const uint8_t> r(report, static_cast<std::size_t>(length));

    // A report equal to the stored bytes of the last one is ignored; only r's length is compared,
    // and the stored tail past it keeps older bytes.
    if (std::equal(r.begin(), r.end(), lastReport_.begin())) return;  // repetition filter
    std::copy(r.begin(), r.end(), lastReport_.begin());

    // A detect report restarts at the detect step, ahead of the framing checks below.
    if (link::startsWithDetect(r)) {
        runStep(kStepDetect);
        return;
    }

    if (expectingStart_) {
        // A start needs both start bytes and at least four bytes so the length field can be read;
        // anything else is dropped and reassembly reset.
        if (r.size() < 4 || r[0] != link::kStartHigh || r[1] != link::kStartLow) {
            expectingStart_ = true;
            filled_ = remaining_ = total_ = 0;
            return;
        }
        const int total = link::lengthField(r);
        // The whole packet is in this report: only its first total bytes are processed, the rest
        // ignored.
        if (total <= length) {
            processPacket(r.first(static_cast<std::size_t>(total)));
            return;
        }
        if (total > static_cast<int>(link::kReassemblySize)) return;  // cannot be held: drop it
        // Example: total 150 in 64-byte reports; this report leaves filled_ 64 and remaining_ 86,
        // the next 128 and 22, and the third completes the packet.
        std::copy(r.begin(), r.end(), reassembly_.begin());
        filled_ = length;
        remaining_ = total - length;
        total_ = total;
        expectingStart_ = false;
        return;
    }

    // Continuation: only the bytes the packet still needs are kept; the surplus is never read.
    const int room = static_cast<int>(link::kReassemblySize) - filled_;
    // The copy stops at the buffer's end; since total_ fits the buffer, every byte the packet
    // needs fits too.
    std::copy_n(r.begin(), std::min(length, room), reassembly_.begin() + filled_);
    if (remaining_ > length) {
        filled_ += length;
        remaining_ -= length;
        return;
    }
    expectingStart_ = true;
    remaining_ = 0;
    processPacket(std::span<const uint8_t>(reassembly_.data(), static_cast<std::size_t>(total_)));
}

void mfi::processPacket(std::span<const uint8_t> q) {
    // An invalid packet is dropped before ack_ or any other state changes.
    if (!link::isValid(q)) return;  // dropped without a trace
    const std::size_t T = q.size();
    const uint8_t control = q[link::kOffControl];
    const uint8_t session = q[link::kOffSession];
    // Every valid packet sets ack_, which the next packet built carries.
    ack_ = q[link::kOffAck];

    if (control == link::kControlSync) {
        // Only a link-session sync of exactly kSyncPacketSize bytes is answered with a sync ack;
        // other syncs go on to the payload handling.
        if (session == link::kSessionLink && T == link::kSyncPacketSize) {
            runStep(kStepAckSync);
            return;
        }
    } else if (control == link::kControlAck) {
        // seq_ advances before the next step is built, so that step's packet carries the new
        // number.
        seq_ = link::nextSeq(seq_);
        // An ack moves the handshake on one step or ends a setting; other steps wait for their
        // replies.
        if (session == link::kSessionLink || session == link::kSessionControl) {
            switch (step_) {
            case kStepAckSync:
                runStep(kStepStartIdentification);
                break;
            case kStepIdentificationAccepted:
                runStep(kStepStartEAProtocolSession);
                break;
            case kStepStartEAProtocolSession:
                runStep(kStepGetCpSerial);
                break;
            case kStepSetPara:
            case kStepSetMix:
            case kStepSetCharge:
            case kStepSetMode:
            case kStepSetAdvanced:
                settingDone();
                break;
            case kStepSetRepPara:
                settingDone();
                raise(LinkEvent::kQuickKeyWritten);
                break;
            default:
                break;
            }
        }
    }

    if (T <= link::kHeaderSize) return;
    if (session == link::kSessionControl) {
        const auto msg = link::parseControlMessage(q);
        if (msg && msg->id == link::kMsgIdentificationInformation) {
            // The identification is stored before IdentificationAccepted is built, which is sent
            // whether or not the parameters were usable.
            readIdentification(*msg);
            runStep(kStepIdentificationAccepted);
        }
    } else if (session == link::kSessionData) {
        // The session identifier is not looked at: the application bytes are taken as they come.
        const auto data = link::dataPayload(q);
        // A data packet whose payload cannot be parsed or is too large for ZeroPadded's area is
        // not acknowledged.
        if (!data || data->application.size() > link::kMaxApplication) return;
        // The bare ack is pending first: a reply that runs a step building a packet replaces it,
        // otherwise the ack goes out.
        setPending(link::buildBareAck(seq_, q[link::kOffSeq]));
        onApplication(data->application);
    }
}

void mfi::readIdentification(const link::ControlMessage& msg) {
    // Parameters must lie inside the packet (before its checksum) and fit the 1024-byte work area.
    const auto named = msg.parameters();
    if (!named || named->size() > kIdentificationArea) return;
    const auto params = *named;
    const int count = static_cast<int>(params.size());

    // Each parameter starts with a big-endian 16-bit length that includes its header, then a
    // 16-bit id.
    auto lengthAt = [&](int pos) { return ByteReader(params, static_cast<std::size_t>(pos)).u16be(); };

    // Structure check. A length below 4 would never advance the walk: reject it.
    for (int pos = 0, left = count; left > 0;) {
        if (left < static_cast<int>(link::kParameterHeader)) return;
        const int len = lengthAt(pos);
        // The parameters must tile the area exactly: count 12 with lengths 6 and 6 passes, since
        // at pos 6 len equals left; a bad length rejects the whole list and kIdentified is not
        // raised.
        if (len < static_cast<int>(link::kParameterHeader) || len > left) return;
        if (len == left) break;
        pos += len;
        left -= len;
    }

    // The second pass relies on the first: every length is at least the header and ends inside
    // params.
    for (int pos = 0, left = count; left > 0;) {
        const int len = lengthAt(pos);
        const int id = ByteReader(params, static_cast<std::size_t>(pos) + 2).u16be();
        const auto data = params.subspan(static_cast<std::size_t>(pos) + link::kParameterHeader,
                                         static_cast<std::size_t>(len) - link::kParameterHeader);
        // Ids 0 to 5 fill the identity fields in that order, but only when the value ends in a
        // zero byte.
        if (id >= 0 && id <= 5 && !data.empty() && data.back() == 0) {
            std::string* fields[] = {&identity_.Name,         &identity_.ModelIdentifier, &identity_.Manufacturer,
                                     &identity_.SerialNumber, &identity_.FirmwareVersion, &identity_.HardwareVersion};
            *fields[id] = textUpToZero(data);
        }
        if (id == 3 && !data.empty()) {
            // The ten bytes before the last one; a shorter serial is zero-padded in front.
            serialTail_.fill(0);
            // data's last byte is left out: serial "ABC\0" gives before 3 and take 3, so
            // serialTail_ holds seven zeros, then A, B, C.
            const std::size_t before = data.size() - 1;
            const std::size_t take = std::min<std::size_t>(before, cmd::kSerialTailBytes);
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(before - take), take,
                        serialTail_.begin() + static_cast<std::ptrdiff_t>(cmd::kSerialTailBytes - take));
            std::string line = "serail_sn[10]=  ";  // verbatim on purpose: log readers match the misspelling
            char hex[8];
            for (uint8_t b : serialTail_) {
                std::snprintf(hex, sizeof hex, "0x%02x ", b);
                line += hex;
            }
            trace("%s\n", line.c_str());
        }
        // len equals left only for the last parameter, so the walk ends there.
        if (len >= left) break;
        pos += len;
        left -= len;
    }
    raise(LinkEvent::kIdentified);
}

void mfi::onApplication(std::span<const uint8_t> p) {
    // Fixed offsets below read zero wherever the reply is short.
    const ZeroPadded r(p);
    const uint8_t code = r[0];
    switch (code) {
    case cmd::kReplyBattery: {
        // Little-endian hundredths of a volt: 370 shows as "3.70 V".
        const unsigned value = r.at(1).u16le();
        char text[32];
        std::snprintf(text, sizeof text, "%1.2f V", static_cast<double>(static_cast<float>(value) / 100.0f));
        batteryText_ = text;
        raise(LinkEvent::kBattery);
        break;
    }
    case cmd::kReplyPara:
        onParameterReply(p);
        break;
    case cmd::kReplyCpSerial: {
        // The serial goes into a zeroed 64-byte area, so the text ends at its first zero byte or
        // at the area's end.
        std::array<uint8_t, 64> area{};
        const auto serial = r.at(1).take(cmd::kChipSerialBytes);
        std::copy(serial.begin(), serial.end(), area.begin());
        chipSerial_ = textUpToZero(area);
        // Original firmware goes straight to the parameters; other firmware asks for the quick-key
        // names first. The next packet is pending before kChipSerial is raised.
        runStep(firmware().original ? kStepGetPara : kStepGetParaName);
        raise(LinkEvent::kChipSerial);
        break;
    }
    case cmd::kReplyParaName: {
        for (auto& slot : keyNames_) slot.fill(0);
        // Each length is stored in byte 0 of its slot even when the names are not copied.
        const uint8_t lengths[3] = {r[1], r[2], r[3]};
        for (std::size_t k = 0; k < 3; ++k) keyNames_[k][0] = lengths[k];
        // Names are copied only when all three lengths are within kMaxNameBytes; otherwise each
        // slot keeps just its length and quickKeyName gives empty text.
        if (std::all_of(std::begin(lengths), std::end(lengths), [](uint8_t n) { return n <= cmd::kMaxNameBytes; })) {
            for (std::size_t k = 0; k < 3; ++k) {
                // Each name sits in a fixed field of kMaxNameBytes after the length bytes,
                // wherever the previous name ends.
                const std::size_t field = 1 + cmd::kQuickKeys + cmd::kMaxNameBytes * k;  // after the lengths
                for (std::size_t i = 0; i < lengths[k]; ++i) keyNames_[k][1 + i] = r[field + i];
            }
        }
        runStep(kStepGetPara);
        raise(LinkEvent::kQuickKeyNames);
        break;
    }
    default:
        // The reader starts after the code byte.
        transfer_.onReply(code, r.at(1));  // the firmware write's replies; any other is ignored
        break;
    }
}

void mfi::settingDone() {
    // A setting sent during a firmware write took the transfer's step. Had the answer to the transfer's
    // outstanding request been lost meanwhile, idling here would leave the transfer waiting for ever:
    // ask again (a repeated request is answered and the extra answer ignored).
    if (!transfer_.resume()) step_ = kStepIdle;
}

void mfi::onParameterReply(std::span<const uint8_t> p) {
    // L counts the reply code, so L - 1 parameter bytes are checked.
    const int L = static_cast<int>(p.size());
    paramsReceived_ = 1;
    ParameterSet set{};
    AdvancedSettings adv{};
    // After the reply code: the parameter set, then (from a full set on) the advanced settings.
    ByteReader r(p, 1);
    // Each part takes what the reply still holds, up to its full size; fromPrefix builds it from a
    // shorter prefix.
    set = ParameterSet::fromPrefix(r.take(std::min(r.remaining(), ParameterSet::kSize)));
    adv = AdvancedSettings::fromPrefix(r.take(std::min(r.remaining(), AdvancedSettings::kSize)));
    const int code1 = mfiCheckPara(set, L - 1);
    const int code2 = mfiCheckAdvanced(adv);
    // A reply failing either check stores nothing: the step goes idle and both codes are shown.
    if (code1 != 0 || code2 != 0) {
        step_ = kStepIdle;
        message("收到的参数错误（%d）(%d)", code1, code2, "Error");
        return;
    }
    // A reply shorter than a full set gets fixed values for the dodge and filter fields: 4 and 10.
    if (L - 1 < static_cast<int>(ParameterSet::kSize)) {
        set.dodgeThreshold = set.dodgeSpeed = set.dodgeLevel = 4;
        set.hpfCutoff = set.lpfCutoff = 10;
    }
    deviceSet_ = set;
    deviceAdvanced_ = adv;
    // Only a GetPara step ends here; a reply arriving during another step leaves that step as it
    // is.
    if (step_ == kStepGetPara) step_ = kStepIdle;
    raise(LinkEvent::kParameters);
}

}  // namespace qv7
