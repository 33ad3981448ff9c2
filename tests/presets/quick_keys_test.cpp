// Quick keys: captions, the right-click target and storing a library preset in a key.
#include "presets/quick_keys.h"

#include <gtest/gtest.h>

#include "app/device_report.h"
#include "driver_support.h"
#include "hex.h"
#include "params/builtin_presets.h"
#include "presets/preset_library.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

using test::Bytes;
using test::TempDir;

// Key 1 takes entry 5 of the built-in list; the expected pending frame is four header bytes, then
// every byte of that entry's parameter set, then six caption bytes, joined in that order by
// test::cat.
TEST(QuickKeys, ChoosingSinging03ForKey1SendsItsNameAndAllThirtyBytes) {
    mfi driver;
    // A no-op sink keeps the driver's trace output out of the test log.
    driver.setDiagnostics([](std::string_view) {});
    // The firmware version reported here decides what the driver sends: 1.0.0 is never asked for
    // names, and the test below checks that liveVol goes out on 1.0.2.
    test::identify(driver, "1.0.7");
    ParaReplaceChoice dialog(BuiltinPresets());
    EXPECT_EQ(dialog.itemText(5), "唱歌03");
    dialog.onSelected(5);
    // ReplaceQuickKey returns the caption it stored on success, and std::nullopt for a key outside
    // 0 to 2 (see the test below).
    const auto caption = ReplaceQuickKey(driver, dialog.chosen(), 1);
    EXPECT_EQ(caption, "唱歌03");
    const auto set = BuiltinPresets()[5].set.bytes();
    EXPECT_EQ(test::pendingApplication(driver),
              test::cat({test::hex("21 01 1E 06"), Bytes(set.begin(), set.end()), test::hex("B3 AA B8 E8 30 33")}));
}

// A dialog that never gets onSelected still has a choice, entry 0, so storing it in key 0 works
// without the user picking anything.
TEST(QuickKeys, UntouchedDialogStoresEntry0AndNothingIsValidated) {
    TempDir dir;
    HeadlessPresetUi ui;
    PresetLibrary lib(ui, dir / "para.bin", [](std::string_view) {});
    lib.InitPresetLibrary();
    ParameterSet loud = BuiltinPresets()[0].set;
    loud.liveVol = 20;
    // The saved preset is listed after the built-in ones, which is why it is entry 62 of the 63
    // below.
    lib.savePreset("loud", loud);

    mfi driver;
    driver.setDiagnostics([](std::string_view) {});
    test::identify(driver, "1.0.2");
    ParaReplaceChoice dialog(lib);
    ASSERT_EQ(dialog.entries().size(), 63u);
    EXPECT_EQ(ReplaceQuickKey(driver, dialog.chosen(), 0), "原声默认");

    dialog.onSelected(62);
    // An index past the last entry leaves the earlier choice, 62, in place, so key 2 still gets
    // "loud".
    dialog.onSelected(500);  // ignored
    EXPECT_EQ(ReplaceQuickKey(driver, dialog.chosen(), 2), "loud");
    const auto app = test::pendingApplication(driver);
    ASSERT_GE(app.size(), 5u);
    // The second frame byte carries the key number, as the 01 did for key 1 in the first test.
    EXPECT_EQ(app[1], 2);
    // Past the four header bytes, offset 3 of the set is liveVol; the value 20 is sent as stored,
    // with no range check on this firmware.
    EXPECT_EQ(app[4 + 3], 20);  // liveVol 20 goes out on 1.0.2
}

// Only keys 0, 1 and 2 exist; -1 and 3 return nothing and leave no pending bytes in the driver.
TEST(QuickKeys, KeyOutsideTheThreeSendsNothing) {
    mfi driver;
    driver.setDiagnostics([](std::string_view) {});
    for (int k : {-1, 3}) {
        EXPECT_EQ(ReplaceQuickKey(driver, BuiltinPresets()[0], k), std::nullopt);
        EXPECT_EQ(driver.pendingLength(), 0);
    }
}

// Each case delivers a raw names reply to a driver on firmware 1.0.7 and compares the three
// captions parsed from it; the second case shows that one bad length empties every caption, not
// just its own.
TEST(QuickKeys, CaptionsFollowTheNamesReply) {
    const struct {
        const char* what;
        Bytes reply;
        std::array<std::string, 3> captions;
    } cases[] = {
        {"three names",
         test::cat({test::hex("A2 04 06 02"), test::hex("D4 AD C9 F9"), test::zeros(6), test::hex("B3 AA B8 E8 30 33"),
                    test::zeros(4), test::hex("61 62"), test::zeros(8)}),
         {"原声", "唱歌03", "ab"}},
        {"one length above 10 empties all", test::cat({test::hex("A2 04 0B 02"), test::zeros(30)}), {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mfi driver;
        driver.setDiagnostics([](std::string_view) {});
        test::identify(driver, "1.0.7");
        test::deliver(driver, 2, c.reply);
        EXPECT_EQ(quickKeyCaptions(driver), c.captions);
    }
    // The fixed captions do not depend on any driver and are the ones used when names are never
    // asked for.
    EXPECT_EQ(fixedQuickKeyCaptions(), (std::array<std::string, 3>{"原声", "唱歌", "喊麦"}));
}

// Firmware 1.0.0 is never asked for names: its keys have the fixed ones, for the window and for `info` alike.
TEST(QuickKeys, OriginalFirmwareKeysHaveTheFixedNames) {
    mfi driver;
    driver.setDiagnostics([](std::string_view) {});
    test::identify(driver, "1.0.0");
    EXPECT_EQ(quickKeyCaptions(driver), fixedQuickKeyCaptions());
    // The info report prints the same three captions, separated by " | ".
    EXPECT_NE(infoReport(driver, "sim", false).find("quickKeys:         原声 | 唱歌 | 喊麦\n"), std::string::npos);
}

// Left and top edges count as inside (110,29 and 209,0 hit), y equal to the bottom value 30 does
// not, the gap at x 105 hits nothing, and the third button, whose last field is false, is never
// hit even at 250,10.
TEST(QuickKeys, RightClickHitsOnlyEnabledButtonsInKeyOrder) {
    const std::array<QuickKeyButton, 3> buttons = {{
        {0, 0, 100, 30, true},
        {110, 0, 210, 30, true},
        {220, 0, 320, 30, false},
    }};
    const struct {
        int x, y;
        std::optional<int> key;
    } cases[] = {{50, 10, 0},
                 {110, 29, 1},
                 {209, 0, 1},
                 {250, 10, std::nullopt},
                 {105, 10, std::nullopt},
                 {50, 30, std::nullopt},
                 {-1, 10, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(quickKeyAt(buttons, c.x, c.y), c.key) << c.x << "," << c.y;
}

}  // namespace
}  // namespace qv7
