// The window's behaviour driven headless: start-up, bindings, switch rules, firmware variants, events, removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <ostream>
#include <string_view>

#include "device/firmware_image.h"
#include "panel/core/control_table.h"
#include "tests/panel/panel_test_support.h"

namespace qv7::panel::test {
namespace {

// Drives the panel controller with no window through the test Rig, which pairs it with a simulated
// Tolka, a fake view, a fake timer and a trace of lines, and checks what the controls show, enable
// and send. A test either calls initialise alone, so nothing has been reported, or calls start,
// after which the first parameters have arrived. Between steps, pump lets the simulated device
// answer and onTimer stands for a timer tick. The parameterised suites list control ids against
// expected positions, labels, record bytes and enabling, so one new row adds one case. After an
// action the device's own record is read back through withDevice or deviceParameters, so a check
// covers both what was sent and what the device now holds.
bool contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// initialise alone leaves every interactive control disabled, with the step timer armed at 1000
// ms. start then brings the first report, after which the window holds exactly the device's
// parameter set and the firmware check has run once.
TEST(PanelStartup, DisabledUntilFirstParametersThenShowsDeviceValues) {
    Rig rig;
    rig.controller.initialise();
    EXPECT_EQ(rig.controller.text(1031), "VexlorTolka连接");
    EXPECT_TRUE(contains(rig.trace, "in\n"));
    EXPECT_EQ(rig.timer.restarts.back(), 1000);
    for (int id : kInteractiveSet) EXPECT_FALSE(rig.controller.enabled(id)) << id;
    EXPECT_EQ(rig.controller.text(1074), "无新版本");
    EXPECT_FALSE(rig.controller.enabled(1074));
    EXPECT_EQ(rig.controller.text(1076), "0%");

    rig.start();
    ASSERT_TRUE(rig.controller.driver().mfiParamsReceived());
    EXPECT_TRUE(rig.controller.enabled(1000));
    EXPECT_EQ(rig.controller.deviceSetting(), rig.deviceParameters());
    EXPECT_EQ(rig.controller.text(1051), "3.85 V");
    EXPECT_EQ(rig.controller.text(1067), "原声");
    EXPECT_EQ(rig.controller.text(1070), "唱歌");
    EXPECT_EQ(rig.controller.text(1071), "喊麦");
    EXPECT_EQ(rig.view.firmwareChecks, 1);
    EXPECT_TRUE(contains(rig.trace, "-1\n")) << "EnableControls traces the combo selection (empty list)";
    EXPECT_TRUE(rig.view.changed.count(1000));
}

// Before any device has reported, every bound value is 0: each slider sits at the top of its track
// and its label shows the field's maximum (the noise sliders, horizontal, show 0 at the left).
struct AtTop {
    int label;
    const char* text;
};
// One row per label. 1048 reads "C" because a key value of 0 is the first of KeyName's twelve
// names.
class StateBeforeAnyReport : public ::testing::TestWithParam<AtTop> {};

TEST_P(StateBeforeAnyReport, LabelShowsTheTopOfTheTrack) {
    Rig rig;
    // Unplugging before initialise means nothing is found, so no report can change the zero values
    // afterwards.
    rig.sim.unplug();
    rig.controller.initialise();
    EXPECT_EQ(rig.controller.text(GetParam().label), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Labels, StateBeforeAnyReport,
                         ::testing::Values(AtTop{1033, "16"}, AtTop{1036, "16"}, AtTop{1046, "6"}, AtTop{1047, "20"},
                                           AtTop{1054, "8"}, AtTop{1032, "20"}, AtTop{1037, "24"}, AtTop{1050, "12"},
                                           AtTop{1048, "C"}, AtTop{1083, "0"}));

// Radio groups 1059 and 1061 read index 0, and their other buttons, like the check boxes listed
// below, read value 0 when nothing has been reported.
TEST(PanelStartup, RadioGroupsStartOnTheirFirstButton) {
    Rig rig;
    rig.sim.unplug();
    rig.controller.initialise();
    EXPECT_EQ(rig.controller.radioIndex(1059), 0) << "国标";
    EXPECT_EQ(rig.controller.radioIndex(1061), 0) << "不使用";
    for (int id : {1060, 1062, 1063}) EXPECT_EQ(rig.controller.value(id), 0) << id;
    for (int id : {1019, 1020, 1021, 1027, 1052, 1077, 1080}) EXPECT_EQ(rig.controller.value(id), 0) << id;
}

// The rectangles the window is laid out by: the group boxes and the bottom line (the battery label
// itself is wider on purpose, see the table).
struct Placed {
    // Only one of id and caption picks the table row: a non-zero id is matched, otherwise the
    // caption within the same Kind.
    Kind kind;
    std::string_view caption;
    int id;
    DialogRect rect;
};
// Names each parameterised case in gtest's output by its caption instead of a byte dump of the
// struct.
void PrintTo(const Placed& p, std::ostream* os) { *os << p.caption; }
class WindowLayout : public ::testing::TestWithParam<Placed> {};

TEST_P(WindowLayout, ControlSitsInItsRectangle) {
    const Placed& p = GetParam();
    const auto table = controlTable();
    const auto it = std::find_if(table.begin(), table.end(), [&](const ControlSpec& c) {
        return c.kind == p.kind && (p.id != 0 ? c.id == p.id : c.caption == p.caption);
    });
    ASSERT_NE(it, table.end()) << p.caption;
    EXPECT_EQ(it->rect.x, p.rect.x) << p.caption;
    EXPECT_EQ(it->rect.y, p.rect.y) << p.caption;
    // A width of 0 in the row means only the corner is checked, as for the battery text whose size
    // is not pinned here.
    if (p.rect.w != 0) {
        EXPECT_EQ(it->rect.w, p.rect.w) << p.caption;
        EXPECT_EQ(it->rect.h, p.rect.h) << p.caption;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, WindowLayout,
    ::testing::Values(
        Placed{Kind::Group, "Tolka上的效果", 0, {7, 5, 161, 27}}, Placed{Kind::Group, "其他", 0, {175, 5, 193, 27}},
        Placed{Kind::Group, "常用效果", 0, {7, 34, 273, 32}}, Placed{Kind::Group, "模拟接口", 0, {284, 34, 84, 32}},
        Placed{Kind::Group, "音量", 0, {7, 69, 110, 125}}, Placed{Kind::Group, "均衡器", 0, {119, 69, 205, 125}},
        Placed{Kind::Group, "自动关机", 0, {329, 69, 39, 125}}, Placed{Kind::Group, "混响", 0, {6, 197, 144, 125}},
        Placed{Kind::Group, "电音变声", 0, {153, 197, 133, 125}}, Placed{Kind::Group, "闪避", 0, {288, 197, 80, 125}},
        Placed{Kind::Group, "降噪", 0, {7, 324, 361, 32}}, Placed{Kind::Group, "Tolka在线升级", 0, {7, 358, 361, 35}},
        // 280 wide, not 116: the line also says "Tolka 正由 qv7ctl 使用，稍后自动连接", which needs the room; the
        // text is left-aligned, so the shorter lines look as they always did.
        Placed{Kind::ValueLabel, "status", 1031, {7, 396, 280, 8}}, Placed{Kind::Text, "电池：", 0, {315, 396, 0, 0}}));

// The default simulated device holds "原声默认": volumes 14, reverb 0/10/3/12, effect 0 with tone 2,
// pitch 9, power-off 10 minutes, equaliser flat 24, ducking 4/4/7, cut-offs 1/20; noise 8/8.
struct Shown {
    // Slider id and the position it should take.
    int slider;
    int position;
    // Label id beside it and the text it should show.
    int label;
    const char* text;
};
class DeviceValuesShown : public ::testing::TestWithParam<Shown> {};

TEST_P(DeviceValuesShown, PositionAndLabel) {
    Rig rig;
    rig.start();
    const Shown& s = GetParam();
    EXPECT_EQ(rig.controller.value(s.slider), s.position);
    EXPECT_EQ(rig.controller.text(s.label), s.text);
}

// The volume rows fit label = top − position: volume 14 on a 0..16 track sits at 2, and live
// volume 14 on 1.0.7's 0..24 track sits at 10. The pitch row fits field = 24 − position and label
// = field − 12, so pitch 9 sits at 15 and reads −3. 1025 at position 2 reads "D", which is
// KeyName(2).
INSTANTIATE_TEST_SUITE_P(Bindings, DeviceValuesShown,
                         ::testing::Values(Shown{1000, 2, 1033, "14"}, Shown{1003, 10, 1036, "14"},  // 24 − 14 on 1.0.7
                                           Shown{1004, 24, 1037, "0"}, Shown{1013, 3, 1046, "3"},
                                           Shown{1014, 9, 1047, "12"}, Shown{1068, 20, 1069, "1"},
                                           Shown{1072, 1, 1073, "20"}, Shown{1025, 2, 1048, "D"},
                                           Shown{1029, 15, 1050, "-3"}, Shown{1022, 11, 1032, "10"},
                                           Shown{1053, 5, 1054, "4"}, Shown{1081, 8, 1083, "8"}));

// Slider moved and the position it is moved to.
struct Sent {
    int slider;
    int position;
    // Offset of the byte that must hold field afterwards: in the advanced record when advanced is
    // set, in the parameter record otherwise.
    std::size_t byte;
    int field;
    bool advanced;
};
class SendOnChange : public ::testing::TestWithParam<Sent> {};

// Each row moves a slider once and expects exactly one ControlToSetting or ControlToAdvanced trace
// line, then the expected value in the simulated device's record.
TEST_P(SendOnChange, NewPositionSendsOnceAndDeviceHoldsIt) {
    Rig rig;
    rig.start();
    const Sent& s = GetParam();
    const char* line = s.advanced ? "ControlToAdvanced\n" : "ControlToSetting\n";
    rig.controller.onSliderMoved(s.slider, s.position);
    rig.pump();
    EXPECT_EQ(rig.count(line), 1);
    rig.controller.onSliderMoved(s.slider, s.position);  // a repaint at the same place
    EXPECT_EQ(rig.count(line), 1);
    // Read inside withDevice, so the device's own record is checked rather than the controller's
    // copy.
    uint8_t held = 0;
    rig.sim.withDevice(
        [&](sim::TolkaSim& d) { held = s.advanced ? d.advanced().at(s.byte) : d.parameters().at(s.byte); });
    EXPECT_EQ(held, s.field);
}

// Inverted sliders send top − position: 1000 at 16 sends 0, and 1001 at 0 sends 16. 1025 and 1082
// send their position unchanged, and 1029 at 0 sends 24 − 0 = 24.
INSTANTIATE_TEST_SUITE_P(
    Fields, SendOnChange,
    ::testing::Values(Sent{.slider = 1000, .position = 16, .byte = 0, .field = 0, .advanced = false},
                      Sent{.slider = 1001, .position = 0, .byte = 2, .field = 16, .advanced = false},
                      Sent{.slider = 1003, .position = 0, .byte = 3, .field = 24, .advanced = false},
                      Sent{.slider = 1009, .position = 10, .byte = 23, .field = 38, .advanced = false},
                      Sent{.slider = 1022, .position = 20, .byte = 16, .field = 1, .advanced = false},
                      Sent{.slider = 1013, .position = 0, .byte = 9, .field = 6, .advanced = false},
                      Sent{.slider = 1025, .position = 11, .byte = 12, .field = 11, .advanced = false},
                      Sent{.slider = 1029, .position = 0, .byte = 14, .field = 24, .advanced = false},
                      Sent{.slider = 1057, .position = 1, .byte = 27, .field = 8, .advanced = false},
                      Sent{.slider = 1082, .position = 3, .byte = 6, .field = 3, .advanced = true}));

// Position 0 is the top of the live-volume track, so it must send the firmware's own maximum: 24
// on 1.0.7 and 16 on 1.0.2.
TEST(PanelBindings, LiveVolumeTopSendsTheFirmwaresMaximum) {
    for (auto [firmware, top] : {std::pair{"1.0.7", 24}, std::pair{"1.0.2", 16}}) {
        Rig rig(simConfig(firmware));
        rig.start();
        EXPECT_EQ(rig.controller.control(1003).max, top) << firmware;
        rig.controller.onSliderMoved(1003, 0);
        rig.pump();
        EXPECT_EQ(rig.deviceParameters().liveVol, top) << firmware;
    }
}

// Before the first report the move only changes the window's copy, 16 − 5 = 11. Nothing goes out
// then or after start, and the device keeps its 14.
TEST(PanelBindings, ChangesBeforeTheFirstReportAreAbsorbed) {
    Rig rig;
    rig.controller.initialise();
    rig.controller.onSliderMoved(1001, 5);
    EXPECT_EQ(rig.controller.deviceSetting().micVol, 11);
    EXPECT_EQ(rig.count("ControlToSetting\n"), 0);
    rig.start();
    EXPECT_EQ(rig.count("ControlToSetting\n"), 0) << "nothing is sent later either";
    EXPECT_EQ(rig.deviceParameters().micVol, 14);
}

TEST(PanelBindings, KeyNames) {
    const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(KeyName(i), names[i]);
    // Indices outside 0..11 give an empty name rather than wrapping around.
    EXPECT_EQ(KeyName(12), "");
    EXPECT_EQ(KeyName(-1), "");
}

// Switch rules: the click, the record byte it sets and the sliders it enables or disables.
struct Rule {
    // click and checked are passed to onClicked. byte and field name the parameter-record byte
    // expected afterwards, and on and off list the sliders expected enabled and disabled.
    int click;
    bool checked;
    std::size_t byte;
    int field;
    std::vector<int> on, off;
};
class SwitchRules : public ::testing::TestWithParam<Rule> {};

TEST_P(SwitchRules, ClickSetsByteAndEnabling) {
    auto config = sim::defaultConfig();
    // These switches start on, so each row's click is what turns its group off or changes it.
    // Starting from off would leave the expected disabling unproven.
    config.parameters.eqSwitch = 1;
    config.parameters.dodgeSwitch = 1;
    config.parameters.auto_poweroff = 1;
    config.parameters.effectSwitch = 1;
    Rig rig(config);
    rig.start();
    const Rule& r = GetParam();
    rig.controller.onClicked(r.click, r.checked);
    rig.pump();
    EXPECT_EQ(rig.deviceParameters().at(r.byte), r.field);
    for (int id : r.on) EXPECT_TRUE(rig.controller.enabled(id)) << id;
    for (int id : r.off) EXPECT_FALSE(rig.controller.enabled(id)) << id;
}

// 1061 and 1063 belong to one radio group writing byte 11. Index 0 disables all three sliders of
// the group; index 2 enables only 1029.
INSTANTIATE_TEST_SUITE_P(
    Rules, SwitchRules,
    ::testing::Values(Rule{.click = 1027,
                           .checked = false,
                           .byte = 17,
                           .field = 0,
                           .on = {},
                           .off = {1004, 1005, 1006, 1007, 1008, 1009, 1010}},
                      Rule{.click = 1061, .checked = true, .byte = 11, .field = 0, .on = {}, .off = {1025, 1026, 1029}},
                      Rule{.click = 1063, .checked = true, .byte = 11, .field = 2, .on = {1029}, .off = {1025, 1026}},
                      Rule{.click = 1019, .checked = false, .byte = 6, .field = 0, .on = {}, .off = {1053, 1055, 1057}},
                      Rule{.click = 1021, .checked = false, .byte = 15, .field = 0, .on = {}, .off = {1022}},
                      Rule{.click = 1060, .checked = true, .byte = 5, .field = 1, .on = {}, .off = {}}));

// The equaliser slider is disabled but still placed: gain 30 sits at 48 − 30 = 18 and reads 30 −
// 24 = 6, matching the flat 24 at position 24 reading 0.
TEST(PanelBindings, EqualiserOffKeepsShowingGains) {
    auto config = sim::defaultConfig();
    config.parameters.eqGain[2] = 30;
    Rig rig(config);
    rig.start();
    EXPECT_FALSE(rig.controller.enabled(1006));
    EXPECT_EQ(rig.controller.text(1039), "6");
    EXPECT_EQ(rig.controller.value(1006), 18);
}

// The noise sliders start disabled after the default start. Ticking 1080 traces the new switch
// value, enables both sliders and lands in the advanced record's denoise_switch.
TEST(PanelBindings, NoiseSwitchTracesAndEnablesItsSliders) {
    Rig rig;
    rig.start();
    EXPECT_FALSE(rig.controller.enabled(1081));
    rig.controller.onClicked(1080, true);
    rig.pump();
    EXPECT_TRUE(contains(rig.trace, "denoise_switch(1)\n"));
    EXPECT_TRUE(rig.controller.enabled(1081));
    EXPECT_TRUE(rig.controller.enabled(1082));
    uint8_t held = 0;
    rig.sim.withDevice([&](sim::TolkaSim& d) { held = d.advanced().denoise_switch; });
    EXPECT_EQ(held, 1);
}

// 1052 and 1020 are checked through what the device holds, charge and mix, with each toggled value
// reaching it in turn.
TEST(PanelBindings, ChargeAndMixAreCommandsNotDisplays) {
    Rig rig;
    rig.start();
    std::vector<int> charges;
    for (bool on : {true, false}) {
        rig.controller.onClicked(1052, on);
        rig.pump();
        rig.sim.withDevice([&](sim::TolkaSim& d) { charges.push_back(d.charge()); });
    }
    EXPECT_EQ(charges, (std::vector<int>{1, 0}));
    rig.controller.onClicked(1020, true);
    rig.pump();
    int mix = 0;
    rig.sim.withDevice([&](sim::TolkaSim& d) { mix = d.mix(); });
    EXPECT_EQ(mix, 1);
}

// Enabling after the first report, per firmware: what differs between the four known versions.
struct Variant {
    // Firmware version handed to simConfig.
    const char* firmware;
    // Whether each control group is expected enabled after the first report.
    bool ducking, cutoffs, mixCharge, quickKeys, earReturn, noiseSwitch;
    // Expected maximum of the live-volume slider 1003.
    int liveMax;
};
class FirmwareVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(FirmwareVariants, EnablingAfterFirstReport) {
    const Variant& v = GetParam();
    auto config = simConfig(v.firmware);
    // dodgeSwitch is on, so a ducking slider that stays disabled is down to the firmware rather
    // than the switch.
    config.parameters.dodgeSwitch = 1;
    Rig rig(config);
    rig.start();
    ASSERT_TRUE(rig.controller.driver().mfiParamsReceived());
    for (int id : {1053, 1055, 1057}) EXPECT_EQ(rig.controller.enabled(id), v.ducking) << id;
    for (int id : {1068, 1072}) EXPECT_EQ(rig.controller.enabled(id), v.cutoffs) << id;
    for (int id : {1020, 1052}) EXPECT_EQ(rig.controller.enabled(id), v.mixCharge) << id;
    for (int id : kQuickKeyButtons) EXPECT_EQ(rig.controller.enabled(id), v.quickKeys) << id;
    EXPECT_EQ(rig.controller.enabled(1077), v.earReturn);
    EXPECT_EQ(rig.controller.enabled(1080), v.noiseSwitch);
    EXPECT_EQ(rig.controller.control(1003).max, v.liveMax);
    EXPECT_TRUE(rig.controller.enabled(1000));

    // Ticking 闪避 leaves the ducking sliders alone on the oldest firmware.
    rig.controller.onClicked(1019, false);
    rig.controller.onClicked(1019, true);
    EXPECT_EQ(rig.controller.enabled(1053), v.ducking);
}

// Only 1.0.0 lacks the version-dependent groups, only 1.0.7 adds the noise switch, and 1.0.6 is
// the first of these with a live-volume top of 24.
INSTANTIATE_TEST_SUITE_P(Versions, FirmwareVariants,
                         ::testing::Values(Variant{"1.0.0", false, false, false, false, false, false, 16},
                                           Variant{"1.0.2", true, true, true, true, true, false, 16},
                                           Variant{"1.0.6", true, true, true, true, true, false, 24},
                                           Variant{"1.0.7", true, true, true, true, true, true, 24}),
                         [](const ::testing::TestParamInfo<Variant>& tp) {
                             // gtest test names may hold only letters, digits and underscores, so
                             // "1.0.7" becomes "v1_0_7".
                             std::string name = tp.param.firmware;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return "v" + name;
                         });

TEST(PanelFirmware, OriginalFirmwareShowsFixedQuickKeyCaptions) {
    auto config = simConfig("1.0.0");
    // A name that would replace a caption if it were read; 1.0.0 shows the three fixed captions
    // instead.
    config.keys[0].name = "XX";  // never asked for
    Rig rig(config);
    rig.start();
    EXPECT_EQ(rig.controller.text(1067), "原声");
    EXPECT_EQ(rig.controller.text(1070), "唱歌");
    EXPECT_EQ(rig.controller.text(1071), "喊麦");
}

// monitorVol 200 makes the device report a parameter set the panel rejects.
TEST(PanelEvents, RejectedParameterReplyShowsErrorAndKeepsControlsDisabled) {
    auto config = sim::defaultConfig();
    config.parameters.monitorVol = 200;
    Rig rig(config);
    rig.start();
    // The expected code comes from running the same checkParameterSet over the same record, so the
    // message follows whatever code that check returns.
    const int code =
        checkParameterSet(config.parameters, 30, [&](int n) { return rig.controller.driver().mfiVersionAbove(n); });
    ASSERT_EQ(rig.view.messages.size(), 1u);
    EXPECT_EQ(rig.view.messages[0].first, "收到的参数错误（" + std::to_string(code) + "）(0)");
    EXPECT_EQ(rig.view.messages[0].second, "Error");
    EXPECT_FALSE(rig.controller.enabled(1000));
}

// kOverSent waits 3000 ms for the device to write, kUpdateDone only changes the text, and
// kRearmStepTimer goes back to the 1000 ms step.
TEST(PanelEvents, TransferEventsUpdateProgressAndTimer) {
    Rig rig;
    rig.start();
    rig.controller.onLinkEvent(LinkEvent::kOverSent);
    EXPECT_EQ(rig.controller.text(1076), "下载完成，等待写入");
    EXPECT_EQ(rig.timer.restarts.back(), 3000);
    rig.controller.onLinkEvent(LinkEvent::kUpdateDone);
    EXPECT_EQ(rig.controller.text(1076), "写入完成，更新成功");
    EXPECT_EQ(rig.timer.restarts.back(), 3000) << "update-done leaves the timer alone";
    rig.controller.onLinkEvent(LinkEvent::kRearmStepTimer);
    EXPECT_EQ(rig.timer.restarts.back(), 1000);
}

// A setting sent while a write hangs goes out with a packet-ready of its own. That event is none of the
// transfer's: the write is still stalled, and its notice must come all the same.
TEST(PanelEvents, ASettingSentDuringAStalledWriteLeavesTheStallNotice) {
    const struct {
        const char* what;
        std::function<void(Rig&)> act;
    } cases[] = {
        {"slider",
         [](Rig& rig) {
             rig.controller.onSliderMoved(kMonitorVolSliderId, rig.controller.value(kMonitorVolSliderId) ^ 1);
         }},
        {"check box", [](Rig& rig) { rig.controller.onClicked(kStereoMixCheckId, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = sim::defaultConfig();
        // Hang::Data with hangAtBytes 0 makes the simulated device stop answering firmware data,
        // so the write stalls at kStepUpdateData.
        config.hangAt = sim::SimConfig::Hang::Data;
        config.hangAtBytes = 0;
        Rig rig(config);
        rig.start();
        FirmwareOffer offer;
        offer.image.assign(100, 7);
        rig.controller.onFirmwareOffer(offer);
        rig.controller.onClicked(kUpdateButtonId, false);
        ASSERT_EQ(rig.view.questions.size(), 1u);
        // Answers the confirmation raised by the update button as a yes.
        rig.view.questions[0].second(true);
        rig.pump();
        ASSERT_EQ(rig.controller.driver().step(), kStepUpdateData);

        c.act(rig);
        rig.pump();  // the device takes the setting; the write stays where it hangs
        // Twelve unanswered ticks of kStepTimerMs must show StalledLabel(12). The setting's own
        // packet-ready must not count as progress of the transfer.
        for (int s = 0; s < 12; ++s) {
            rig.clock.advance(mfi::kStepTimerMs);
            rig.controller.onTimer();
            rig.pump();
        }
        EXPECT_EQ(rig.controller.text(kUpdatePercentLabelId), StalledLabel(12));
        EXPECT_TRUE(rig.controller.updateGroup().watching());
    }
}

// The simulated device answers each packet of the 100-byte image at once, so one pump runs the
// whole update. The restarts must show 3000 exactly once, with 1000 right after it.
TEST(PanelEvents, OverSentWaitsThreeSecondsUntilItsPacketReadyReArmsAtOne) {
    Rig rig;
    rig.start();
    std::vector<uint8_t> image(100);
    std::iota(image.begin(), image.end(), uint8_t{1});
    ASSERT_TRUE(rig.controller.driver().mfiBeginUpdate(image, ImageWordSum(image)));
    rig.pump();  // the device answers each packet at once, so no tick is needed
    ASSERT_EQ(rig.controller.text(1076), "写入完成，更新成功");
    const auto& r = rig.timer.restarts;
    const auto over = std::find(r.begin(), r.end(), 3000);
    ASSERT_NE(over, r.end());
    ASSERT_NE(over + 1, r.end());
    EXPECT_EQ(*(over + 1), 1000) << "the packet-ready of the same step";
    EXPECT_EQ(std::count(r.begin(), r.end(), 3000), 1);
}

// With nothing answered yet, a tick writes one more packet and rearms the timer at 1000 ms.
TEST(PanelEvents, EveryPacketReArmsTheTimerAndTicksRepeatTheStep) {
    Rig rig;
    rig.controller.initialise();
    const auto armed = rig.timer.restarts.size();
    const long before = rig.controller.session().packetsWritten();
    rig.controller.onTimer();
    EXPECT_EQ(rig.controller.session().packetsWritten(), before + 1);
    EXPECT_GT(rig.timer.restarts.size(), armed);
    EXPECT_EQ(rig.timer.restarts.back(), 1000);
}

// Each case starts quiet: the timer is asleep after start and stays asleep through a battery
// report. The action wakes it at 1000 ms, and pumping one answer at a time lets it sleep again
// once the device has answered.
TEST(PanelTimer, SleepsWhileIdleAndEveryWayWorkReachesTheDriverWakesIt) {
    const struct {
        const char* what;
        std::function<void(Rig&)> act;
    } cases[] = {
        {"slider",
         [](Rig& rig) {
             rig.controller.onSliderMoved(kMonitorVolSliderId, rig.controller.value(kMonitorVolSliderId) ^ 1);
         }},
        {"check box", [](Rig& rig) { rig.controller.onClicked(kStereoMixCheckId, true); }},
        {"firmware write",
         [](Rig& rig) {
             FirmwareOffer offer;
             offer.image.assign(100, 7);
             rig.controller.onFirmwareOffer(offer);
             rig.controller.onClicked(kUpdateButtonId, false);
             ASSERT_EQ(rig.view.questions.size(), 1u);
             rig.view.questions[0].second(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.start();
        EXPECT_FALSE(rig.timer.running) << "the start-up conversation has ended: nothing to repeat";
        rig.sim.sendBattery();
        rig.pump();
        EXPECT_EQ(rig.controller.text(kBatteryLabelId), "3.85 V");
        EXPECT_FALSE(rig.timer.running) << "a report that asks for nothing leaves it asleep";

        const long commands = rig.commands();
        c.act(rig);
        EXPECT_TRUE(rig.timer.running);
        EXPECT_EQ(rig.timer.restarts.back(), 1000);
        // pumpOne must succeed while the timer runs; the guard of 400 only bounds a hang.
        for (int guard = 0; guard < 400 && rig.timer.running; ++guard) ASSERT_TRUE(rig.pumpOne());
        EXPECT_GT(rig.commands(), commands);
        EXPECT_FALSE(rig.timer.running) << "the device has answered everything";
    }
}

// Every answer of the device is already waiting when the timer falls due. The tick is acted on only after
// what arrived before it, as a window's queue puts posted messages before WM_TIMER, and a tick whose reports
// set the timer again is void: no request goes out twice (before: each tick resent the answered request with
// its sequence number).
TEST(PanelTimer, ATickComesAfterTheAnswersThatArrivedBeforeIt) {
    const struct {
        const char* what;
        std::function<void(Rig&)> act;
    } cases[] = {
        {"slider",
         [](Rig& rig) {
             rig.controller.onSliderMoved(kMonitorVolSliderId, rig.controller.value(kMonitorVolSliderId) ^ 1);
         }},
        {"check box", [](Rig& rig) { rig.controller.onClicked(kStereoMixCheckId, true); }},
        {"firmware write",
         [](Rig& rig) {
             FirmwareOffer offer;
             offer.image.assign(100, 7);
             rig.controller.onFirmwareOffer(offer);
             rig.controller.onClicked(kUpdateButtonId, false);
             ASSERT_EQ(rig.view.questions.size(), 1u);
             rig.view.questions[0].second(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // counting stays false through start, so the start-up conversation's packets are left out.
        bool counting = false;
        std::map<std::vector<uint8_t>, int> requests;  // each data packet the panel sent, how often
        sim::LinkFaults faults;
        // Counts every data-session packet going to the device, keyed by its bytes up to the
        // length field, and passes each one on as a single delivery.
        faults.tap = [&](bool toDevice, std::vector<uint8_t> r) -> std::vector<sim::Delivery> {
            const std::size_t n = link::lengthField(r);
            // Only packets longer than the data overhead whose length fits the buffer are counted,
            // so a short or cut packet is never read past its end.
            if (counting && toDevice && r[link::kOffSession] == link::kSessionData && n > link::kDataOverhead &&
                n <= r.size())
                ++requests[std::vector<uint8_t>(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n))];
            return {{std::move(r), 0}};
        };
        Rig rig(sim::defaultConfig(), faults);
        rig.start();
        // Every arrival is pumped at once, so the answers are already in when the next tick comes,
        // which is the order under test.
        rig.link.arrived = [&rig] { rig.pump(); };
        counting = true;
        const long commands = rig.commands();
        c.act(rig);
        // Ticks are fired directly, up to 400, until the timer stops.
        for (int guard = 0; guard < 400 && rig.timer.running; ++guard) rig.controller.onTimer();
        EXPECT_FALSE(rig.timer.running) << "the device has answered everything";
        EXPECT_GT(rig.commands(), commands);
        EXPECT_FALSE(requests.empty());
        // A count of 2 for any packet means a tick resent a request that had already been
        // answered.
        for (const auto& [packet, times] : requests) EXPECT_EQ(times, 1) << packet.size() << " bytes";
    }
}

// With a request still unanswered, removal must stop the timer all the same; arrival starts it
// again at 1000 ms.
TEST(PanelTimer, RemovalLetsItSleepAndArrivalWakesIt) {
    Rig rig;
    rig.start();
    rig.controller.onClicked(kStereoMixCheckId, true);
    ASSERT_TRUE(rig.timer.running);
    rig.sim.unplug();  // before the device answered
    rig.controller.onRemoval();
    EXPECT_FALSE(rig.timer.running);
    rig.sim.replug();
    rig.controller.onArrival();
    EXPECT_TRUE(rig.timer.running);
    EXPECT_EQ(rig.timer.restarts.back(), 1000);
}

// 402 centivolts reads "4.02 V".
TEST(PanelEvents, BatteryReportShowsItsText) {
    Rig rig;
    rig.start();
    rig.sim.withDevice([](sim::TolkaSim& d) { d.config().batteryCentivolts = 402; });
    rig.sim.sendBattery();
    rig.pump();
    EXPECT_EQ(rig.controller.text(1051), "4.02 V");
}

TEST(PanelDevice, RemovalResetsEverythingAndArrivalReconnects) {
    Rig rig;
    rig.start();
    rig.controller.onClicked(1052, true);
    rig.pump();
    rig.sim.unplug();
    rig.controller.onRemoval();
    for (int id : kInteractiveSet) EXPECT_FALSE(rig.controller.enabled(id)) << id;
    EXPECT_EQ(rig.controller.text(1031), "没有找到Vexlor声卡");
    EXPECT_EQ(rig.controller.text(1051), "");
    EXPECT_EQ(rig.controller.text(1074), "无新版本");
    EXPECT_FALSE(rig.controller.enabled(1074));
    EXPECT_EQ(rig.controller.value(1052), 0);
    EXPECT_EQ(rig.controller.control(1003).max, 16);
    EXPECT_EQ(rig.controller.deviceSetting(), ParameterSet{});
    EXPECT_EQ(rig.controller.controlAdvanced(), AdvancedSettings{});
    EXPECT_FALSE(rig.controller.driver().mfiParamsReceived());
    EXPECT_FALSE(rig.link.isOpen);
    EXPECT_EQ(rig.trace.back(), "out\n");
    EXPECT_EQ(rig.controller.text(1067), "原声") << "captions stay";

    rig.sim.replug();
    rig.controller.onArrival();
    EXPECT_EQ(rig.controller.text(1031), "VexlorTolka连接");
    EXPECT_EQ(rig.controller.driver().startMode(), 2);
    EXPECT_FALSE(rig.controller.enabled(1000));
    // Up to four rounds: each pump lets the device answer and each tick moves the conversation on.
    for (int i = 0; i < 4 && !rig.controller.enabled(1000); ++i) {
        rig.pump();
        rig.controller.onTimer();
    }
    EXPECT_TRUE(rig.controller.enabled(1000));
    EXPECT_EQ(rig.controller.control(1003).max, 24);
}

TEST(PanelDevice, RemovalNarrowsTheLiveRangeAndItsLabelFollowsTheSlider) {
    // liveVol 4 of 24 sits at position 20; the range 0..16 after removal moves the slider to 16 (the bottom),
    // which reads 0: the label must not keep the old 4.
    auto config = sim::defaultConfig();
    config.parameters.liveVol = 4;
    Rig rig(config);
    rig.start();
    ASSERT_EQ(rig.controller.text(1036), "4");
    rig.sim.unplug();
    rig.controller.onRemoval();
    EXPECT_EQ(rig.controller.value(1003), 16);
    EXPECT_EQ(rig.controller.text(1036), "0");
}

// onRemoval while the simulated device is still plugged in leaves the window untouched, with no
// control changed, though "out" is still traced.
TEST(PanelDevice, RemovalOfAnotherDeviceChangesNothing) {
    Rig rig;
    rig.start();
    rig.view.changed.clear();
    rig.controller.onRemoval();  // the probe still finds the sound card
    EXPECT_TRUE(rig.controller.enabled(1000));
    EXPECT_TRUE(rig.link.isOpen);
    EXPECT_TRUE(rig.view.changed.empty());
    EXPECT_EQ(rig.trace.back(), "out\n");
}

// With nothing to open, initialise traces "in" exactly once and leaves the not-found status.
TEST(PanelDevice, ArrivalWithNothingToOpenOnlyTraces) {
    Rig rig;
    rig.sim.unplug();
    rig.controller.initialise();
    EXPECT_EQ(rig.controller.text(1031), "没有找到Vexlor声卡");
    EXPECT_FALSE(rig.controller.deviceOpen());
    EXPECT_EQ(rig.count("in\n"), 1);
}

// A right click is passed on only for an enabled quick-key button. 1000 is a slider and is
// refused, and the single replace call receives index 1 for 1070.
TEST(PanelQuickKeys, RightClickReachesReplaceOnlyOnEnabledButtons) {
    Rig rig;
    rig.controller.initialise();
    EXPECT_FALSE(rig.controller.onQuickKeyRightClick(1070));
    rig.start();
    EXPECT_TRUE(rig.controller.onQuickKeyRightClick(1070));
    EXPECT_FALSE(rig.controller.onQuickKeyRightClick(1000));
    EXPECT_EQ(rig.view.replaced, (std::vector<int>{1}));
}

// With 64 preset names, the selection made while unplugged (62) is what enabling looks at after
// the next first report. So the delete button turns on, and 62 is traced.
TEST(PanelPresets, DeleteButtonFollowsTheSelectionAtEnabling) {
    std::vector<std::string> names(64, "x");
    Rig rig;
    rig.start(names);
    EXPECT_EQ(rig.controller.value(1064), 0);
    EXPECT_FALSE(rig.controller.enabled(1065));
    rig.sim.unplug();
    rig.controller.onRemoval();
    rig.controller.onPresetSelected(62);
    rig.sim.replug();
    rig.controller.onArrival();
    for (int i = 0; i < 4 && !rig.controller.enabled(1000); ++i) {
        rig.pump();
        rig.controller.onTimer();
    }
    EXPECT_TRUE(rig.controller.enabled(1065));
    EXPECT_TRUE(contains(rig.trace, "62\n"));
}

}  // namespace
}  // namespace qv7::panel::test
