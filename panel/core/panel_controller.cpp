// The main window's behaviour: the window's operations and the driver's event reactions, on plain values.
#include "panel/core/panel_controller.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iostream>

#include "panel/core/control_table.h"
#include "presets/quick_keys.h"

namespace qv7::panel {

namespace {

// A marker, not a position: fieldFromPosition and SettingToControl swap it for liveMax(), so the
// live slider inverts against whatever maximum the identified firmware reports, e.g. a maximum of
// 12 and position 4 give field 8.
constexpr int kLiveReference = -1;  // liveVol: the firmware's live-volume maximum

// Bindings sharing a Group are written back together: moving one slider in a non-advanced group
// re-derives and stores the bytes of every slider in that group.
enum class Group { Volume, Equaliser, Reverb, Voice, Ducking, PowerOff, NoiseThreshold, NoiseFloor };

// Controls that EnableControls switches off again after enabling the interactive set, when
// original() is true; duckingRule returns early on that firmware so the ducking sliders stay off.
constexpr std::array<int, 11> kOriginalFirmwareDisabled = {
    kDuckThresholdSliderId, kDuckSpeedSliderId, kDuckLevelSliderId, kLowCutSliderId,
    kHighCutSliderId,       kStereoMixCheckId,  kChargeCheckId,     kQuickKey1ButtonId,
    kQuickKey2ButtonId,     kQuickKey3ButtonId, kEarMonitorCheckId};

}  // namespace

// A slider, the record byte it stands for and its value label. Inverted sliders store reference − position.
struct PanelController::SliderBinding {
    // Control id of the slider; bindingOf looks bindings up by it, and set() clamps only ids found
    // that way.
    int slider;
    // Control whose value and text showField sets to field − labelOffset, or to a note name for
    // the key slider.
    int label;
    Group group;
    bool advanced = false;  // a byte of AdvancedSettings rather than of ParameterSet
    // Offset of the field within its record, from offsetof; used as an index into bytes(), at() or
    // set() of ParameterSet or AdvancedSettings as `advanced` says.
    uint8_t byte;
    // Non-zero means field = reference − position; kLiveReference takes the reference from the
    // firmware at run time.
    int reference = 0;  // 0: not inverted
    // Subtracted from the field for display only, e.g. an equaliser field of 30 shows 6, and 18
    // shows −6.
    int labelOffset = 0;
    // The slider's range, applied by initialise through setRange; max has no default, so each
    // table row gives it.
    int min = 0, max;
};

// Built once on first call and lives for the program. Example of an inverted row: auto power-off
// has reference 21 over 1..20, so position 1 stores field 20 and position 20 stores field 1; the
// key slider has no reference and stores its position as is.
std::span<const PanelController::SliderBinding> PanelController::bindings() {
    // One binding per row, aligned by field.
    // clang-format off
    static const SliderBinding table[] = {
        {.slider = kMonitorVolSliderId, .label = kMonitorVolLabelId, .group = Group::Volume,
         .byte = offsetof(ParameterSet, monitorVol), .reference = 16, .max = 16},
        {.slider = kMicVolSliderId, .label = kMicVolLabelId, .group = Group::Volume,
         .byte = offsetof(ParameterSet, micVol), .reference = 16, .max = 16},
        {.slider = kMusicVolSliderId, .label = kMusicVolLabelId, .group = Group::Volume,
         .byte = offsetof(ParameterSet, musicVol), .reference = 16, .max = 16},
        {.slider = kLiveVolSliderId, .label = kLiveVolLabelId, .group = Group::Volume,
         .byte = offsetof(ParameterSet, liveVol), .reference = kLiveReference, .max = 16},
        {.slider = kEqBandSliderIds[0], .label = kEqBandLabelIds[0], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 0, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kEqBandSliderIds[1], .label = kEqBandLabelIds[1], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 1, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kEqBandSliderIds[2], .label = kEqBandLabelIds[2], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 2, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kEqBandSliderIds[3], .label = kEqBandLabelIds[3], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 3, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kEqBandSliderIds[4], .label = kEqBandLabelIds[4], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 4, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kEqBandSliderIds[5], .label = kEqBandLabelIds[5], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 5, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kEqBandSliderIds[6], .label = kEqBandLabelIds[6], .group = Group::Equaliser,
         .byte = offsetof(ParameterSet, eqGain) + 6, .reference = 48, .labelOffset = 24, .max = 48},
        {.slider = kAutoPowerOffSliderId, .label = kAutoPowerOffLabelId, .group = Group::PowerOff,
         .byte = offsetof(ParameterSet, auto_poweroff_time), .reference = 21, .min = 1, .max = 20},
        {.slider = kReverbVolSliderId, .label = kReverbVolLabelId, .group = Group::Reverb,
         .byte = offsetof(ParameterSet, rebvol), .reference = 16, .max = 16},
        {.slider = kReverbWetSliderId, .label = kReverbWetLabelId, .group = Group::Reverb,
         .byte = offsetof(ParameterSet, wet), .reference = 16, .max = 16},
        {.slider = kReverbTypeSliderId, .label = kReverbTypeLabelId, .group = Group::Reverb,
         .byte = offsetof(ParameterSet, type), .reference = 6, .max = 6},
        {.slider = kReverbDelaySliderId, .label = kReverbDelayLabelId, .group = Group::Reverb,
         .byte = offsetof(ParameterSet, delay), .reference = 21, .min = 1, .max = 20},
        {.slider = kHighCutSliderId, .label = kHighCutLabelId, .group = Group::Reverb,
         .byte = offsetof(ParameterSet, hpfCutoff), .reference = 21, .min = 1, .max = 20},
        {.slider = kLowCutSliderId, .label = kLowCutLabelId, .group = Group::Reverb,
         .byte = offsetof(ParameterSet, lpfCutoff), .reference = 21, .min = 1, .max = 20},
        {.slider = kKeySliderId, .label = kKeyLabelId, .group = Group::Voice,
         .byte = offsetof(ParameterSet, effectTone), .max = 11},
        {.slider = kTuneDepthSliderId, .label = kTuneDepthLabelId, .group = Group::Voice,
         .byte = offsetof(ParameterSet, toneCent), .reference = 20, .max = 20},
        {.slider = kVoiceEffectSliderId, .label = kVoiceEffectLabelId, .group = Group::Voice,
         .byte = offsetof(ParameterSet, effectPitch), .reference = 24, .labelOffset = 12, .max = 24},
        {.slider = kDuckThresholdSliderId, .label = kDuckThresholdLabelId, .group = Group::Ducking,
         .byte = offsetof(ParameterSet, dodgeThreshold), .reference = 9, .min = 1, .max = 8},
        {.slider = kDuckSpeedSliderId, .label = kDuckSpeedLabelId, .group = Group::Ducking,
         .byte = offsetof(ParameterSet, dodgeSpeed), .reference = 9, .min = 1, .max = 8},
        {.slider = kDuckLevelSliderId, .label = kDuckLevelLabelId, .group = Group::Ducking,
         .byte = offsetof(ParameterSet, dodgeLevel), .reference = 9, .min = 1, .max = 8},
        {.slider = kDenoiseRangeSliderId, .label = kDenoiseRangeLabelId, .group = Group::NoiseThreshold,
         .advanced = true, .byte = offsetof(AdvancedSettings, denoise_thr), .max = 16},
        {.slider = kNoiseFloorSliderId, .label = kNoiseFloorLabelId, .group = Group::NoiseFloor,
         .advanced = true, .byte = offsetof(AdvancedSettings, noise_ctr), .max = 16},
    };
    // clang-format on
    return table;
}

// Linear search over the table; nullptr for any id that is not a bound slider, which set() and
// onSliderMoved use to tell sliders from other controls.
const PanelController::SliderBinding* PanelController::bindingOf(int slider) {
    for (const auto& b : bindings())
        if (b.slider == slider) return &b;
    return nullptr;
}

// Gives a name for 0..11, which covers the key slider's whole range; any other value gives an
// empty string.
std::string KeyName(int index) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return index >= 0 && index < 12 ? names[index] : "";
}

// A null clock falls back to the controller's own steadyClock_. Every control with a non-zero id
// starts with its caption from the control table, and the status starts as no device.
PanelController::PanelController(StepTimer& timer, DeviceLink& link, PanelView& view, LineWriter trace, Clock* clock)
    : clock_(clock != nullptr ? *clock : steadyClock_), session_(driver_, timer, this), link_(link), view_(view),
      trace_(orStdout(std::move(trace))) {
    // The view receives the driver's messages, and driver diagnostics go to the same trace as the
    // controller's.
    driver_.setMessageSink(&view_);
    driver_.setDiagnostics(trace_);
    // The stall notice of a firmware write counts on the ticks, also once the driver has left the transfer.
    session_.setTicksWanted([this] { return update_.watching(); });
    for (const auto& c : controlTable())
        if (c.id != 0) controls_[c.id].text = std::string(c.caption);
    setText(kStatusLabelId, std::string(kStatusNoDevice));
}

// Unknown ids get a shared default state and, unlike set, setText and enable, no entry is created.
const ControlState& PanelController::control(int id) const {
    static const ControlState none{};
    auto it = controls_.find(id);
    return it == controls_.end() ? none : it->second;
}

// Ids of every control that has an entry, i.e. every control from the table plus any written
// since.
std::set<int> PanelController::allIds() const {
    std::set<int> ids;
    for (const auto& [id, state] : controls_) ids.insert(id);
    return ids;
}

// The effect group has three consecutive ids, any other group two; returns the first set button's
// offset, or −1 when none is set.
int PanelController::radioIndex(int firstId) const {
    const int count = firstId == kEffectOffRadioId ? 3 : 2;
    for (int i = 0; i < count; ++i)
        if (value(firstId + i) != 0) return i;
    return -1;
}

// Only bound sliders are clamped, to the range last given by setRange; every change is queued for
// the next flush.
void PanelController::set(int id, int value) {
    auto& c = controls_[id];
    if (bindingOf(id)) value = std::clamp(value, c.min, c.max);  // a track bar keeps its range
    c.value = value;
    dirty_.insert(id);
}

void PanelController::setText(int id, std::string text) {
    controls_[id].text = std::move(text);
    dirty_.insert(id);
}

void PanelController::enable(int id, bool on) {
    controls_[id].enabled = on;
    dirty_.insert(id);
}

// Narrowing clamps the current value, e.g. a live slider at 16 becomes 12 when the range shrinks
// to 0..12, so callers must refresh the label afterwards.
void PanelController::setRange(int id, int min, int max) {
    auto& c = controls_[id];
    c.min = min;
    c.max = max;
    c.value = std::clamp(c.value, min, max);
    dirty_.insert(id);
}

// An index outside 0..count−1 clears every button of the group.
void PanelController::setRadio(int firstId, int count, int index) {
    for (int i = 0; i < count; ++i) set(firstId + i, i == index ? 1 : 0);
}

void PanelController::touchAll() {
    for (const auto& [id, state] : controls_) dirty_.insert(id);
}

// Swapping empties dirty_ before the view is called, so any change made while the view handles the
// set is queued for the next flush instead of lost.
void PanelController::flush() {
    if (dirty_.empty()) return;
    std::set<int> ids;
    ids.swap(dirty_);
    view_.controlsChanged(ids);
}

void PanelController::trace(std::string_view line) { trace_(line); }

// Comes from the driver's firmware description, so it holds a meaningful value only once the
// device has identified itself.
int PanelController::liveMax() const { return driver_.firmware().liveVolumeMax; }

// Example: the monitor slider (reference 16) at position 10 gives field 6; the live slider
// subtracts the position from liveMax() instead.
int PanelController::fieldFromPosition(const SliderBinding& b, int position) const {
    if (b.reference == 0) return position;
    const int reference = b.reference == kLiveReference ? liveMax() : b.reference;
    return reference - position;
}

// Label (and for the key slider its name) from a field value.
void PanelController::showField(const SliderBinding& b, int field) {
    // The key slider's label gets only a name; its value is left untouched.
    if (b.slider == kKeySliderId) {
        setText(b.label, KeyName(field));
        return;
    }
    set(b.label, field - b.labelOffset);
    setText(b.label, std::to_string(field - b.labelOffset));
}

// Everything runs inside one entry call; ranges are set first so that the initial positions are
// clamped before labels are derived from them.
void PanelController::initialise(std::span<const std::string> presetNames) {
    entry([&] {
        driver_.mfiInit();
        for (const auto& b : bindings()) setRange(b.slider, b.min, b.max);
        presetItems_.assign(presetNames.begin(), presetNames.end());
        set(kPresetComboId, presetItems_.empty() ? -1 : 0);
        // A radio group's bound index starts at 0 like every bound value, and index 0 is its first button.
        setRadio(kNationalPlugRadioId, 2, 0);
        setRadio(kEffectOffRadioId, 3, 0);
        // Labels are derived from the positions the sliders hold now, through the same inversion
        // the device's values use.
        for (const auto& b : bindings()) showField(b, fieldFromPosition(b, value(b.slider)));
        // Every control is marked, so the first flush hands the view the whole panel, not only
        // what changed here.
        touchAll();
        resetUpdateGroup();
        // The interactive controls stay off until the device's parameters arrive and
        // refreshFromDevice enables them.
        disableInteractive();
        // Start mode 1 at initialisation; onArrival uses 2. The value goes to the driver
        // unchanged.
        connectAttempt(1);
    });
}

void PanelController::showLiveLabel() {
    if (const SliderBinding* b = bindingOf(kLiveVolSliderId))
        showField(*b, fieldFromPosition(*b, value(kLiveVolSliderId)));
}

void PanelController::disableInteractive() {
    for (int id : kInteractiveSet) enable(id, false);
}

// Tries to open the device; when that fails, the denied path is checked before heldElsewhere, and
// if neither applies the status text is left as it was. The trace line is written in every case.
void PanelController::connectAttempt(int startMode) {
    driver_.setStartMode(startMode);
    if (ReportTransport* transport = link_.open()) {
        view_.cancelFirmwareCheck();
        setText(kStatusLabelId, std::string(kStatusConnected));
        session_.setTransport(transport);
        session_.connect(startMode);
        // Cleared on a successful open so that a later denial advises the user again.
        accessAdvised_ = false;
    } else if (const std::string denied = link_.deniedPath(); !denied.empty()) {
        // Not "no device": the Tolka is there and only a rule stands between it and the user. Every arrival
        // notice of the same plug-in would ask again, so the advice comes once until the Tolka goes.
        setText(kStatusLabelId, std::string(kStatusNoAccess));
        if (!accessAdvised_) {
            accessAdvised_ = true;
            view_.adviseAccess(denied);
        }
    } else if (link_.heldElsewhere()) {
        setText(kStatusLabelId, std::string(kStatusHeldElsewhere));
    }
    trace("in\n");
}

// Each arrival notice is a fresh connection attempt with start mode 2.
void PanelController::onArrival() {
    entry([&] { connectAttempt(2); });
}

// Acts only when the link's probe fails; otherwise only the trace line is written.
void PanelController::onRemoval() {
    entry([&] {
        if (!link_.probe()) {
            disableInteractive();
            view_.cancelFirmwareCheck();
            link_.close();
            session_.setTransport(nullptr);
            // Back to the table's own 0..16 range, since liveMax() no longer describes a connected
            // device.
            setRange(kLiveVolSliderId, 0, 16);
            setText(kStatusLabelId, std::string(kStatusNoDevice));
            accessAdvised_ = false;
            setText(kBatteryLabelId, "");
            resetUpdateGroup();
            set(kStereoMixCheckId, 0);
            set(kChargeCheckId, 0);
            session_.deviceGone();
            // The narrower range may have moved the live-volume slider: its label follows what it shows.
            showLiveLabel();
            // Clearing the records makes the next device's report differ from them in
            // refreshFromDevice, so its settings are always shown, unless they equal a zeroed
            // record.
            deviceSetting_ = controlSetting_ = ParameterSet{};
            deviceAdvanced_ = controlAdvanced_ = AdvancedSettings{};
            touchAll();
        }
        trace("out\n");
    });
}

// Reports go straight to the session; its events return through onLinkEvent.
void PanelController::onReport(std::span<const uint8_t> report) {
    entry([&] { session_.onReport(report); });
}

void PanelController::onTimer() {
    // The reports that had arrived when the timer fell due come first, as a window's queue puts posted
    // messages before WM_TIMER: an answer still queued behind the tick would otherwise see its request sent
    // again with the same sequence number. One that set the timer again voids the tick.
    const unsigned long sets = session_.timerSets();
    // The counter taken now is compared when the callback runs; a difference means a queued report
    // restarted the timer, and this tick is dropped.
    link_.afterArrived([this, sets] {
        if (session_.timerSets() != sets) return;
        entry([&] {
            session_.onTimer();
            if (update_.watchTransfer(driver_, clock_.nowMs())) showUpdateGroup();
            session_.sleepIfIdle();  // the watch may just have seen the write end
        });
    });
}

void PanelController::onLinkEvent(LinkEvent e) {
    entry([&] {
        // Packet-ready and progress have been written and re-armed by the session. Every step raises
        // packet-ready, a setting's as much as the write's: the stall watch reads where the write itself
        // stands, so any step may show it.
        if (isTransferEvent(e) || e == LinkEvent::kPacketReady) {
            // The update text changes only on transfer events, while the stall watch runs on
            // packet-ready too.
            const bool text = isTransferEvent(e) && update_.onTransferEvent(e, driver_.progressPercent());
            const bool stall = update_.watchTransfer(driver_, clock_.nowMs());
            if (text || stall) showUpdateGroup();
        }
        switch (e) {
        case LinkEvent::kIdentified:
            if (original()) showQuickKeyNames();
            // The range follows the firmware's maximum; setRange clamps the slider if the new
            // maximum is lower.
            setRange(kLiveVolSliderId, 0, liveMax());
            break;
        case LinkEvent::kBattery:
            setText(kBatteryLabelId, driver_.batteryText());
            break;
        case LinkEvent::kChipSerial:
            view_.startFirmwareCheck();
            break;
        case LinkEvent::kParameters:
            refreshFromDevice();
            break;
        case LinkEvent::kQuickKeyNames:
            showQuickKeyNames();
            break;
        case LinkEvent::kRearmStepTimer:
            // Restarts the session's timer at the normal step period.
            session_.timer().restart(mfi::kStepTimerMs);
            break;
        case LinkEvent::kOverSent:
            // The device needs longer for the write; the packet-ready that follows re-arms at 1000 ms.
            session_.timer().restart(3 * mfi::kStepTimerMs);
            break;
        default:
            break;
        }
    });
}

// The records are traced first, in full, on each parameters event.
void PanelController::refreshFromDevice() {
    DumpParameterSet(driver_.deviceParameters(), trace_);
    DumpAdvancedSettings(driver_.deviceAdvanced(), trace_);
    // A disabled monitor slider marks the first report after a connect or a removal, so controls
    // are enabled once per connection.
    if (!enabled(kMonitorVolSliderId)) EnableControls();
    // Both copies take the device's record, discarding any pending control edit; an unchanged
    // record leaves the controls alone.
    if (driver_.deviceParameters() != deviceSetting_) {
        deviceSetting_ = controlSetting_ = driver_.deviceParameters();
        SettingToControl();
    }
    if (driver_.deviceAdvanced() != deviceAdvanced_) {
        deviceAdvanced_ = controlAdvanced_ = driver_.deviceAdvanced();
        AdvancedToControl();
    }
}

// Enables the whole interactive set first, then turns off what the firmware lacks; the order
// matters, because the later calls override the first loop.
void PanelController::EnableControls() {
    for (int id : kInteractiveSet) enable(id, true);
    const int index = value(kPresetComboId);
    char line[16];
    std::snprintf(line, sizeof line, "%d\n", index);
    trace(line);
    enable(kDeletePresetButtonId, index >= 62);
    if (original())
        for (int id : kOriginalFirmwareDisabled) enable(id, false);
    const bool noiseReduction = driver_.firmware().sevenAdvanced;
    // Both noise sliders and their switch follow the firmware's sevenAdvanced flag;
    // AdvancedToControl may disable the sliders again from the record.
    for (int id : {kDenoiseRangeSliderId, kNoiseFloorSliderId, kDenoiseCheckId}) enable(id, noiseReduction);
    if (!driver_.firmware().earMonitor) enable(kEarMonitorCheckId, false);
}

// The seven band sliders are usable only while the equaliser switch is on.
void PanelController::equaliserRule() {
    for (int id : kEqBandSliderIds) enable(id, value(kEqSwitchCheckId) != 0);
}

// Index 0 disables all three voice sliders, 1 enables key and tune depth, 2 enables only the voice
// effect; −1 leaves them as they are.
void PanelController::effectRule() {
    switch (radioIndex(kEffectOffRadioId)) {
    case 0:
        enable(kKeySliderId, false), enable(kTuneDepthSliderId, false), enable(kVoiceEffectSliderId, false);
        break;
    case 1:
        enable(kKeySliderId, true), enable(kTuneDepthSliderId, true), enable(kVoiceEffectSliderId, false);
        break;
    case 2:
        enable(kKeySliderId, false), enable(kTuneDepthSliderId, false), enable(kVoiceEffectSliderId, true);
        break;
    default:
        break;
    }
}

// Skipped on original firmware, where EnableControls has already disabled these sliders for good.
void PanelController::duckingRule() {
    if (original()) return;
    for (int id : {kDuckThresholdSliderId, kDuckSpeedSliderId, kDuckLevelSliderId})
        enable(id, value(kDuckingCheckId) != 0);
}

void PanelController::powerOffRule() { enable(kAutoPowerOffSliderId, value(kAutoPowerOffCheckId) != 0); }

// Checkboxes and radios come from their record bytes; an accompany or effectSwitch value beyond
// the group's buttons clears every button of that group.
void PanelController::SettingToControl() {
    set(kDuckingCheckId, deviceSetting_.dodgeSwitch != 0);
    set(kAutoPowerOffCheckId, deviceSetting_.auto_poweroff != 0);
    set(kEqSwitchCheckId, deviceSetting_.eqSwitch != 0);
    setRadio(kNationalPlugRadioId, 2, deviceSetting_.accompany);
    setRadio(kEffectOffRadioId, 3, deviceSetting_.effectSwitch);
    const auto bytes = deviceSetting_.bytes();
    for (const auto& b : bindings()) {
        if (b.advanced) continue;
        // Inverted sliders get reference − field, e.g. a reverb delay field of 5 puts the slider
        // at 21 − 5 = 16.
        const int field = bytes[b.byte];
        const int reference = b.reference == kLiveReference ? liveMax() : b.reference;
        set(b.slider, b.reference == 0 ? field : reference - field);
        showField(b, field);
    }
    // The enable rules run last so that the controls' usability follows the record just shown.
    equaliserRule();
    effectRule();
    duckingRule();
    powerOffRule();
}

// Only bindings marked advanced are touched; their positions equal the field values, with no
// inversion.
void PanelController::AdvancedToControl() {
    set(kEarMonitorCheckId, deviceAdvanced_.erfan != 0);
    set(kDenoiseCheckId, deviceAdvanced_.denoise_switch != 0);
    for (const auto& b : bindings()) {
        if (!b.advanced) continue;
        const int field = deviceAdvanced_.at(b.byte);
        set(b.slider, field);
        showField(b, field);
    }
    // The range slider follows the record's switch, the floor slider the checkbox that was just
    // set from the same switch.
    enable(kDenoiseRangeSliderId, deviceAdvanced_.denoise_switch != 0);
    enable(kNoiseFloorSliderId, value(kDenoiseCheckId) != 0);
}

// Nothing is sent when the edit matches the last known device record, so a repeated value causes
// no write.
void PanelController::ControlToSetting() {
    if (controlSetting_ == deviceSetting_) return;
    // The device copy is updated before sending, so it then stands for what was asked of the
    // device, not what it confirmed.
    deviceSetting_ = controlSetting_;
    // Before the device has reported its settings a change is absorbed, never sent later.
    if (!driver_.mfiParamsReceived()) return;
    trace("ControlToSetting\n");
    driver_.mfiSetPara(deviceSetting_);
}

void PanelController::ControlToAdvanced() {
    if (controlAdvanced_ == deviceAdvanced_) return;
    deviceAdvanced_ = controlAdvanced_;
    // As in ControlToSetting, a change made before parameters arrive updates the device copy but
    // is never sent.
    if (!driver_.mfiParamsReceived()) return;
    trace("ControlToAdvanced\n");
    driver_.mfiSetAdvanced(deviceAdvanced_);
}

// Expects a bound slider; onSliderMoved filters unbound ids before calling.
void PanelController::sliderGroup(int slider) {
    const SliderBinding* moved = bindingOf(slider);
    // Advanced sliders carry their field directly and are written alone, without regard to their
    // group.
    if (moved->advanced) {
        const int field = value(slider);
        showField(*moved, field);
        controlAdvanced_.set(moved->byte, static_cast<uint8_t>(field));
        ControlToAdvanced();
        return;
    }
    // Ducking may change its sliders' enable state before the group's bytes are read.
    if (moved->group == Group::Ducking) duckingRule();
    // Every slider in the moved slider's group is read again, so a single write carries the whole
    // group's current positions.
    for (const auto& b : bindings()) {
        if (b.group != moved->group) continue;
        const int field = fieldFromPosition(b, value(b.slider));
        showField(b, field);
        controlSetting_.set(b.byte, static_cast<uint8_t>(field));
    }
    ControlToSetting();
}

// Unbound ids are ignored outside entry; the position is clamped by set before the group is read
// back.
void PanelController::onSliderMoved(int id, int position) {
    if (!bindingOf(id)) return;
    entry([&] {
        set(id, position);
        sliderGroup(id);
    });
}

void PanelController::onClicked(int id, bool checked) {
    entry([&] {
        const int state = checked ? 1 : 0;
        switch (id) {
        case kDuckingCheckId:
            set(id, state);
            controlSetting_.dodgeSwitch = static_cast<uint8_t>(state);
            duckingRule();
            ControlToSetting();
            break;
        case kAutoPowerOffCheckId:
            set(id, state);
            controlSetting_.auto_poweroff = static_cast<uint8_t>(state);
            powerOffRule();
            ControlToSetting();
            break;
        case kEqSwitchCheckId:
            set(id, state);
            controlSetting_.eqSwitch = static_cast<uint8_t>(state);
            equaliserRule();
            ControlToSetting();
            break;
        case kNationalPlugRadioId:
        case kHongKongPlugRadioId:
            // The radio's offset from the group's first id is both the button to select and the
            // byte stored, so these ids must stay consecutive.
            setRadio(kNationalPlugRadioId, 2, id - kNationalPlugRadioId);
            controlSetting_.accompany = static_cast<uint8_t>(id - kNationalPlugRadioId);
            ControlToSetting();
            break;
        case kEffectOffRadioId:
        case kAutoTuneRadioId:
        case kVoiceChangeRadioId:
            setRadio(kEffectOffRadioId, 3, id - kEffectOffRadioId);
            controlSetting_.effectSwitch = static_cast<uint8_t>(id - kEffectOffRadioId);
            effectRule();
            ControlToSetting();
            break;
        case kEarMonitorCheckId:
            set(id, state);
            controlAdvanced_.erfan = static_cast<uint8_t>(state);
            ControlToAdvanced();
            break;
        case kDenoiseCheckId: {
            set(id, state);
            char line[32];
            std::snprintf(line, sizeof line, "denoise_switch(%d)\n", state);
            trace(line);
            controlAdvanced_.denoise_switch = static_cast<uint8_t>(state);
            enable(kDenoiseRangeSliderId, state != 0);
            enable(kNoiseFloorSliderId, state != 0);
            ControlToAdvanced();
            break;
        }
        // Mix and charge go straight to the driver and are not kept in either record; onRemoval
        // clears both boxes.
        case kStereoMixCheckId:
            set(id, state);
            driver_.mfiSetMix(state);
            break;
        case kChargeCheckId:
            set(id, state);
            driver_.mfiSetCharge(state);
            break;
        case kQuickKey1ButtonId:
        case kQuickKey2ButtonId:
        case kQuickKey3ButtonId: {
            // A left click selects the key's preset on the device.
            const auto k = std::find(kQuickKeyButtons.begin(), kQuickKeyButtons.end(), id) - kQuickKeyButtons.begin();
            // The button's position in kQuickKeyButtons, 0 to 2, is the mode sent.
            driver_.mfiSetMode(static_cast<int>(k));
            break;
        }
        case kSavePresetButtonId:
        case kDeletePresetButtonId:
        case kApplyPresetButtonId:
            view_.presetCommand(id);
            break;
        case kUpdateButtonId:
            askFirmwareUpdate();
            break;
        default:
            break;
        }
    });
}

// The combo's value is set before the view is told, so the view sees the new index.
void PanelController::onPresetSelected(int index) {
    entry([&] {
        set(kPresetComboId, index);
        view_.presetSelected(index);
    });
}

// The combo is marked changed without touching its selected value.
void PanelController::setPresetItems(std::vector<std::string> items) {
    entry([&] {
        presetItems_ = std::move(items);
        dirty_.insert(kPresetComboId);
    });
}

void PanelController::selectPresetItem(int index) {
    entry([&] { set(kPresetComboId, index); });
}

void PanelController::enablePresetDelete(bool on) {
    entry([&] { enable(kDeletePresetButtonId, on); });
}

// The library receives the driver together with both record copies.
void PanelController::ApplyPreset(PresetLibrary& library) {
    entry([&] { library.ApplyPreset(driver_, deviceSetting_, controlSetting_); });
}

// Both records are sent first, then shown from the device copies, which ControlToSetting and
// ControlToAdvanced have just set to the given records, so the display follows them even before
// the device has reported.
void PanelController::applyRecords(const ParameterSet& parameters, const AdvancedSettings& advanced) {
    entry([&] {
        controlSetting_ = parameters;
        controlAdvanced_ = advanced;
        ControlToSetting();
        ControlToAdvanced();
        SettingToControl();
        AdvancedToControl();
    });
}

// Captions come from the driver's current state through quickKeyCaptions, one per button.
void PanelController::showQuickKeyNames() {
    const auto names = quickKeyCaptions(driver_);
    for (std::size_t k = 0; k < kQuickKeyButtons.size(); ++k) setText(kQuickKeyButtons[k], names[k]);
}

// Reads the captions back from the buttons' texts, whatever last set them.
std::array<std::string, 3> PanelController::quickKeyNames() const {
    std::array<std::string, 3> names;
    for (std::size_t k = 0; k < kQuickKeyButtons.size(); ++k) names[k] = text(kQuickKeyButtons[k]);
    return names;
}

// Out-of-range keys are ignored before entry runs.
void PanelController::setQuickKeyCaption(int key, std::string caption) {
    if (key < 0 || key >= static_cast<int>(kQuickKeyButtons.size())) return;
    entry([&] { setText(kQuickKeyButtons[static_cast<std::size_t>(key)], std::move(caption)); });
}

// Returns false for ids that are not quick-key buttons or are disabled, leaving the click to the
// caller; otherwise the view is asked to replace that key.
bool PanelController::onQuickKeyRightClick(int id) {
    const auto it = std::find(kQuickKeyButtons.begin(), kQuickKeyButtons.end(), id);
    if (it == kQuickKeyButtons.end() || !enabled(id)) return false;
    view_.replaceQuickKey(static_cast<int>(it - kQuickKeyButtons.begin()));
    return true;
}

}  // namespace qv7::panel
