// The library's operations as the window and qv7ctl drive them: list, save, delete, apply, file.
#include "presets/preset_library.h"

#include <gtest/gtest.h>

#include "driver_support.h"
#include "files.h"
#include "hex.h"
#include "params/builtin_presets.h"
#include "params/preset_file.h"
#include "preset_records.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

using test::Bytes;
using test::FileSizeLimit;
using test::TempDir;
using Msg = HeadlessPresetUi::Message;

// The one message (or question) expected.
std::vector<Msg> only(std::string text, std::string caption) { return {{std::move(text), std::move(caption)}}; }

// Builds a ParameterSet from a byte vector by copying it into a zeroed fixed-size array, so any
// bytes past the end of a shorter input stay zero.
ParameterSet setOf(const Bytes& b) {
    ParameterSet::Bytes a{};
    std::copy(b.begin(), b.end(), a.begin());
    return ParameterSet::fromBytes(a);
}

// Each test gets a fresh temporary directory, a headless UI that records list items, selection,
// messages and questions, and a library whose trace lines are collected for checking.
class PresetLibraryTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir / "para.bin"; }
    // Writes para.bin as the given names' records back to back, each carrying the singing-default
    // parameters; an empty list writes an empty file.
    void writeUserFile(std::initializer_list<std::string_view> names) {
        Bytes all;
        for (auto n : names) {
            const auto r = test::handRecord(test::singingDefault(), n);
            all.insert(all.end(), r.begin(), r.end());
        }
        test::writeFile(file(), all);
    }
    // Reads the user preset names back from para.bin itself, not from the library, so a test can
    // tell what actually reached disk; a missing file yields an empty list.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> out;
        if (const auto b = test::readFile(file()))
            for (const auto& e : decodeUserPresets(*b)) out.push_back(e.nameBytes());
        return out;
    }
    void init() { lib.InitPresetLibrary(); }

    TempDir dir;
    HeadlessPresetUi ui;
    std::vector<std::string> trace;
    // Declared after dir, ui and trace so that those are constructed first, because the library
    // holds the UI and the trace callback and takes its path from dir.
    PresetLibrary lib{ui, dir / "para.bin", [this](std::string_view l) { trace.emplace_back(l); }};
};

// With no para.bin the list holds only the 62 built-ins (indices 0 to 61) in their stored order,
// and loading emits no trace lines.
TEST_F(PresetLibraryTest, WithoutAFileHoldsTheBuiltinsWithTheFirstSelected) {
    init();
    // 62 is the built-in count; user presets always start at index 62 throughout these tests.
    ASSERT_EQ(lib.count(), 62);
    ASSERT_EQ(ui.items.size(), 62u);
    for (int i = 0; i < 62; ++i)
        EXPECT_EQ(ui.items[static_cast<std::size_t>(i)], builtinPresetUtf8Name(static_cast<std::size_t>(i)));
    EXPECT_EQ(ui.items[0], "原声默认");
    EXPECT_EQ(lib.selection(), 0);
    EXPECT_EQ(ui.selected, 0);
    EXPECT_TRUE(trace.empty());
}

TEST_F(PresetLibraryTest, UserRecordsFollowTheBuiltinsAndABadOneIsSkipped) {
    // The trailing argument makes this record invalid, so loading drops it and the good records
    // after it keep their order: one lands at 62 and three at 63, not 64.
    const Bytes bad = test::handRecord(test::singingDefault(), "two", 7);
    test::writeFile(file(), test::cat({test::handRecord(test::singingDefault(), "one"), bad,
                                       test::handRecord(test::singingDefault(), "three")}));
    init();
    ASSERT_EQ(lib.count(), 64);
    EXPECT_EQ(ui.items[62], "one");
    EXPECT_EQ(ui.items[63], "three");
    // The parameters come through the load unchanged, not just the name.
    EXPECT_EQ(lib.entry(63).set, setOf(test::singingDefault()));
}

// A second load replaces the list rather than appending to it; otherwise it would hold 124 items.
TEST_F(PresetLibraryTest, ReinitialisingDoesNotDuplicateTheList) {
    init();
    init();
    EXPECT_EQ(ui.items.size(), 62u);
}

// Every selection, including -1 for none, traces the index followed by a newline. Only indices at
// 62 or above, here the single user preset, enable the delete button.
TEST_F(PresetLibraryTest, SelectionTracesAndSetsTheDeleteButton) {
    writeUserFile({"u"});
    init();
    const struct {
        int index;
        bool deletable;
    } cases[] = {{0, false}, {61, false}, {62, true}, {-1, false}};
    for (const auto& c : cases) {
        trace.clear();
        lib.OnPresetSelected(c.index);
        EXPECT_EQ(ui.deleteEnabled, c.deletable) << c.index;
        EXPECT_EQ(trace, std::vector<std::string>{std::to_string(c.index) + "\n"});
    }
}

// Saving appends at index 62, rewrites para.bin to exactly the fixture bytes for the name abc, and
// traces the new total of 63.
TEST_F(PresetLibraryTest, ThreeLetterSaveAppendsEntry62AndWritesTheFixture) {
    init();
    ui.name = "abc";
    lib.SavePresetAs(setOf(test::singingDefault()));
    EXPECT_EQ(lib.count(), 63);
    EXPECT_EQ(ui.items.back(), "abc");
    // Appending never moves the selection to the new entry.
    EXPECT_EQ(lib.selection(), 0);  // the selection stays where it was
    EXPECT_EQ(test::readFile(file()), test::abcRecordFixture());
    EXPECT_EQ(trace, std::vector<std::string>{"total(63)\n"});
    EXPECT_TRUE(ui.messages.empty());
}

// The length limit is counted in GBK bytes, 1 to 10, not in characters: each Chinese character
// here takes two bytes, so six of them (12 bytes) fail and five (10 bytes) pass. Names that cannot
// be encoded in GBK get their own message.
TEST_F(PresetLibraryTest, NamesAreCheckedInGbkBytes) {
    const struct {
        const char* name;
        std::optional<std::string_view> message;  // nothing: accepted
    } cases[] = {
        {"", preset_text::kNameLength},
        {"abcdefghijk", preset_text::kNameLength},
        {"原声默认唱歌", preset_text::kNameLength},  // 12 bytes
        {"ab한", preset_text::kNameNotGbk},
        {"😀", preset_text::kNameNotGbk},
        {"abcdefghij", std::nullopt},
        {"原声默认唱", std::nullopt},  // five Chinese characters, exactly 10 bytes
    };
    init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        const int before = lib.count();
        ui.name = c.name;
        // The same library is reused across cases, so each accepted name grows the count by one,
        // and every expectation is measured against the count before the call.
        lib.SavePresetAs(ParameterSet{});
        if (c.message) {
            // A rejected name shows exactly one error message and adds nothing.
            EXPECT_EQ(ui.messages, only(std::string(*c.message), "错误"));
            EXPECT_EQ(lib.count(), before);
        } else {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(lib.count(), before + 1);
        }
    }
}

// A reset name stands for a cancelled dialog: no entry, no file is created, no trace.
TEST_F(PresetLibraryTest, CancelledNameDialogSavesNothing) {
    init();
    ui.name.reset();
    lib.SavePresetAs(ParameterSet{});
    EXPECT_EQ(lib.count(), 62);
    // No file exists beforehand, so this also shows that a cancel never writes an empty file.
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(trace.empty());
}

TEST_F(PresetLibraryTest, FiveCharacterChineseNameRoundTripsThroughTheFile) {
    init();
    ui.name = "原声默认唱";
    lib.SavePresetAs(setOf(test::singingDefault()));
    const auto bytes = test::readFile(file());
    ASSERT_TRUE(bytes);
    // The record stores the name as ten raw bytes starting at offset 32, which are compared
    // against the expected encoding.
    EXPECT_EQ(Bytes(bytes->begin() + 32, bytes->begin() + 42), test::hex("D4 AD C9 F9 C4 AC C8 CF B3 AA"));

    HeadlessPresetUi ui2;
    // A second library on the same file must decode those bytes back to the same UTF-8 name and an
    // equal entry.
    PresetLibrary again(ui2, file(), [](std::string_view) {});
    again.InitPresetLibrary();
    ASSERT_EQ(again.count(), 63);
    EXPECT_EQ(ui2.items[62], "原声默认唱");
    EXPECT_EQ(again.entry(62), lib.entry(62));
}

// 62 built-ins plus 138 user records make 200, the capacity: a save is refused with a message, and
// both the list and the file stay byte for byte as they were.
TEST_F(PresetLibraryTest, FullLibraryRefusesToSaveAndLosesNothing) {
    std::vector<std::string> names;
    for (int i = 0; i < 138; ++i) names.push_back("u" + std::to_string(i));
    Bytes all;
    for (const auto& n : names) {
        const auto r = test::handRecord(test::singingDefault(), n);
        all.insert(all.end(), r.begin(), r.end());
    }
    test::writeFile(file(), all);
    init();
    ASSERT_EQ(lib.count(), 200);
    ui.name = "new";
    lib.SavePresetAs(ParameterSet{});
    EXPECT_EQ(ui.messages, only("效果列表已满，无法保存", "错误"));
    EXPECT_EQ(lib.count(), 200);
    EXPECT_EQ(ui.items.size(), 200u);
    EXPECT_EQ(test::readFile(file()), all);
    // The non-interactive save reports Full for the same state, and adding an entry directly
    // returns false.
    EXPECT_EQ(lib.savePreset("new", ParameterSet{}), SaveOutcome::Full);
    EXPECT_FALSE(lib.AddPreset(PresetEntry{}));
}

// Deleting asks first with the preset's name. Removing the last user preset moves the selection to
// 61, the last built-in, turns the delete button off, and removes para.bin rather than leaving an
// empty file.
TEST_F(PresetLibraryTest, DeletingTheOnlyUserPresetRemovesTheFile) {
    writeUserFile({"abc"});
    init();
    lib.OnPresetSelected(62);
    trace.clear();
    lib.DeletePreset();
    EXPECT_EQ(ui.questions, only("是否需要删除常用参数： abc ？", "提示"));
    EXPECT_EQ(lib.count(), 62);
    EXPECT_EQ(lib.selection(), 61);
    EXPECT_EQ(ui.selected, 61);
    EXPECT_FALSE(ui.deleteEnabled);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The trace shows the selection line and then the new total.
    EXPECT_EQ(trace, (std::vector<std::string>{"62\n", "total(62)\n"}));
}

// Three user presets occupy 62, 63 and 64. After a delete the selection stays on the same index
// while a later preset slides into it, and drops back by one only when the last one was removed,
// which also disables the button.
TEST_F(PresetLibraryTest, DeletingKeepsTheRightSelectionAndRewritesTheFile) {
    const struct {
        const char* what;
        int selected;
        int selectionAfter;
        bool deleteEnabledAfter;
        std::vector<std::string> fileAfter;
    } cases[] = {
        {"middle: same index, now the next preset", 63, 63, true, {"one", "three"}},
        {"first of three", 62, 62, true, {"two", "three"}},
        {"last of several: the one before, button off", 64, 63, false, {"one", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeUserFile({"one", "two", "three"});
        init();
        lib.OnPresetSelected(c.selected);
        lib.DeletePreset();
        // The count falls from 65 to 64 in every case.
        EXPECT_EQ(lib.count(), 64);
        EXPECT_EQ(lib.selection(), c.selectionAfter);
        EXPECT_EQ(ui.selected, c.selectionAfter);
        EXPECT_EQ(ui.deleteEnabled, c.deleteEnabledAfter);
        EXPECT_EQ(fileNames(), c.fileAfter);
        // Entry 64 now lies past the end and reads as a default-constructed entry.
        EXPECT_EQ(lib.entry(64), PresetEntry{});  // the freed slot is zero
        EXPECT_EQ(std::vector<std::string>(ui.items.begin() + 62, ui.items.end()), c.fileAfter);
    }
}

// Delete is a no-op for a built-in, for no selection (neither asks anything), and when the
// question is answered no (asked once). The file and the count are untouched in every case.
TEST_F(PresetLibraryTest, DeleteDoesNothingForBuiltinsNoSelectionOrCancel) {
    writeUserFile({"one"});
    const Bytes before = *test::readFile(file());
    init();
    const struct {
        const char* what;
        int selected;
        bool answer;
        std::size_t questions;
    } cases[] = {{"built-in", 5, true, 0}, {"no selection", -1, true, 0}, {"cancelled", 62, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.questions.clear();
        ui.answer = c.answer;
        lib.OnPresetSelected(c.selected);
        lib.DeletePreset();
        EXPECT_EQ(ui.questions.size(), c.questions);
        EXPECT_EQ(lib.count(), 63);
        EXPECT_EQ(test::readFile(file()), before);
    }
    // The direct removal refuses the built-in 61 and index 63, which is past the single user
    // preset at 62.
    EXPECT_FALSE(lib.removeUserPreset(61));
    EXPECT_FALSE(lib.removeUserPreset(63));
}

// The size limit lets the one-record file stand but makes writing two records fail. The library
// shows the write error, leaves the old file unchanged, and still keeps the new entry in memory.
TEST_F(PresetLibraryTest, FailedWriteShowsTheMessageKeepsTheOldFileAndTheEntries) {
    QV7_NEEDS_FILE_SIZE_LIMIT();
    writeUserFile({"one"});
    const Bytes before = *test::readFile(file());
    init();
    ui.name = "two";
    {
        FileSizeLimit limit(150);
        lib.SavePresetAs(ParameterSet{});
    }
    EXPECT_EQ(ui.messages, only("写失败！！", "Error"));
    EXPECT_EQ(test::readFile(file()), before);
    EXPECT_EQ(lib.count(), 64);  // the library keeps the new preset
    // The stored error text names the file path.
    EXPECT_NE(lib.lastFileError().find("para.bin"), std::string::npos) << lib.lastFileError();
    // The next successful save writes it out.
    ui.messages.clear();
    // With the limit lifted, an explicit save writes the pending entry, so nothing saved only in
    // memory is lost.
    EXPECT_TRUE(lib.SaveUserPresets());
    EXPECT_EQ(fileNames(), (std::vector<std::string>{"one", "two"}));
}

// A path inside a directory that does not exist cannot be created: the save reports WriteFailed
// and shows the message, yet the entry stays in the list as the 63rd.
TEST_F(PresetLibraryTest, UncreatableFileShowsTheMessage) {
    PresetLibrary elsewhere(ui, dir / "missing-dir" / "para.bin", [](std::string_view) {});
    elsewhere.InitPresetLibrary();
    EXPECT_EQ(elsewhere.savePreset("x", ParameterSet{}), SaveOutcome::WriteFailed);
    EXPECT_EQ(ui.messages, only("写失败！！", "Error"));
    EXPECT_EQ(elsewhere.count(), 63);
}

// ---- applying to the driver ----

ParameterSet withBytes(ParameterSet s, std::initializer_list<std::pair<std::size_t, uint8_t>> changes) {
    // Returns a copy of s with each listed byte index set to its value.
    for (auto [b, v] : changes) s.set(b, v);
    return s;
}

// Applying sends a 0x01 prefix followed by the preset's bytes, with accompany, auto_poweroff and
// auto_poweroff_time taken from the device's current setting. Byte 3 at 20 is refused on 1.0.2 but
// accepted on 1.0.3; firmware 1.0.0 gets only the first 25 bytes, so bytes 25 to 29 are neither
// sent nor checked there.
TEST_F(PresetLibraryTest, ApplyChecksForTheFirmwareAndKeepsTheDevicesOwnFields) {
    const ParameterSet base = BuiltinPresets()[1].set;  // auto_poweroff_time 10, accompany 0, auto_poweroff 0
    ParameterSet device{};
    device.accompany = 1;
    device.auto_poweroff = 1;
    device.auto_poweroff_time = 5;
    // Zeroing bytes 25 to 29 makes the preset invalid only on firmware that reads those fields.
    const ParameterSet lateZero = withBytes(base, {{25, 0}, {26, 0}, {27, 0}, {28, 0}, {29, 0}});
    const struct {
        const char* what;
        const char* firmware;
        ParameterSet preset;
        bool sent;
        std::size_t bytesSent;
    } cases[] = {
        {"device fields kept", "1.0.7", base, true, 30},
        {"liveVol 20 on 1.0.2", "1.0.2", withBytes(base, {{3, 20}}), false, 0},
        {"liveVol 20 on 1.0.3", "1.0.3", withBytes(base, {{3, 20}}), true, 30},
        {"late fields ignored on 1.0.0", "1.0.0", lateZero, true, 25},
        {"late fields checked on 1.0.7", "1.0.7", lateZero, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPresetUi ui2;
        std::vector<std::string> lines;
        PresetLibrary l(ui2, dir / "none.bin", [&](std::string_view s) { lines.emplace_back(s); });
        l.InitPresetLibrary();
        l.AddPreset(PresetEntry::make(c.preset, "p"));
        l.OnPresetSelected(62);
        lines.clear();
        mfi driver;
        driver.setDiagnostics([](std::string_view) {});
        test::identify(driver, c.firmware);
        // Both settings start from the device values and must either both become the applied set
        // or both stay unchanged.
        ParameterSet deviceSetting = device, controlSetting = device;
        l.ApplyPreset(driver, deviceSetting, controlSetting);

        // The set expected on the wire: the preset with the three device-owned fields put back.
        ParameterSet expected = c.preset;
        expected.accompany = 1;
        expected.auto_poweroff = 1;
        expected.auto_poweroff_time = 5;
        if (c.sent) {
            const auto app = test::pendingApplication(driver);
            const auto e = expected.bytes();
            // c.bytesSent is 30 or 25 depending on firmware, so the compared payload is 0x01
            // followed by that many bytes of the expected set.
            EXPECT_EQ(app, test::cat({{0x01}, Bytes(e.begin(), e.begin() + static_cast<long>(c.bytesSent))}));
            EXPECT_EQ(deviceSetting, expected);
            EXPECT_EQ(controlSetting, expected);
            EXPECT_EQ(lines, std::vector<std::string>{"mfiSetPara\n"});
            EXPECT_EQ(ui2.refreshes, 1);
        } else {
            // A refused preset queues nothing on the driver, leaves the settings alone, emits no
            // trace line and triggers no refresh.
            EXPECT_EQ(driver.pendingLength(), 0);
            EXPECT_EQ(deviceSetting, device);
            EXPECT_EQ(controlSetting, device);
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(ui2.refreshes, 0);
        }
        EXPECT_TRUE(ui2.messages.empty());
    }
}

// With no selection, applying does nothing at all, not even a message.
TEST_F(PresetLibraryTest, ApplyWithoutSelectionOrWithAMismatchedItemSendsNothing) {
    init();
    mfi driver;
    driver.setDiagnostics([](std::string_view) {});
    test::identify(driver, "1.0.7");
    ParameterSet deviceSetting{}, controlSetting{};

    lib.OnPresetSelected(-1);
    lib.ApplyPreset(driver, deviceSetting, controlSetting);
    EXPECT_EQ(driver.pendingLength(), 0);
    EXPECT_TRUE(ui.messages.empty());

    lib.OnPresetSelected(5);
    // The list text no longer matches entry 5, so the library refuses to apply it, shows a
    // message, and leaves the settings as they were.
    ui.items[5] = "changed";
    lib.ApplyPreset(driver, deviceSetting, controlSetting);
    EXPECT_EQ(driver.pendingLength(), 0);
    EXPECT_EQ(ui.messages, only("参数错误！", "提示"));
    EXPECT_EQ(deviceSetting, ParameterSet{});
}

// ---- qv7ctl helpers ----

TEST_F(PresetLibraryTest, CommandLineFindsAndListsPresets) {
    // The duplicate name abc sits at 62 and 64, and the name 300 sits at 63.
    writeUserFile({"abc", "300", "abc"});
    init();
    const struct {
        const char* arg;
        std::optional<int> index;
    } cases[] = {
        {"0", 0},    {"61", 61},  {"064", 64},           {"原声默认", 0},    {"唱歌03", 5},
        {"abc", 62}, {"300", 63}, {"999", std::nullopt}, {"", std::nullopt}, {"nothing", std::nullopt},
    };
    // Digits resolve as an index, so leading zeros are allowed (064 gives 64). Names match
    // built-ins and user presets, and a duplicate name finds its first occurrence. 300 finds the
    // preset with that name because no entry has that index, while 999, the empty string and an
    // unknown name find nothing.
    for (const auto& c : cases) EXPECT_EQ(findPreset(lib, c.arg), c.index) << c.arg;

    const auto list = listPresets(lib);
    ASSERT_EQ(list.size(), 65u);
    EXPECT_EQ(list[0].name, "原声默认");
    EXPECT_TRUE(list[61].builtin);
    EXPECT_FALSE(list[62].builtin);
    EXPECT_EQ(list[64].index, 64);
}

// The command-line path shares the window's rules: the device's auto_poweroff_time survives, and
// byte 3 at 20 is refused on 1.0.2.
TEST_F(PresetLibraryTest, CommandLineApplyUsesTheSameRules) {
    mfi driver;
    test::identify(driver, "1.0.2");
    ParameterSet device{};
    device.auto_poweroff_time = 7;
    const auto ok = presetForDevice(BuiltinPresets()[0].set, device, driver);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->auto_poweroff_time, 7);
    EXPECT_EQ(presetForDevice(withBytes(BuiltinPresets()[0].set, {{3, 20}}), device, driver), std::nullopt);
}

// ---- another program writes para.bin while the library holds it (qv7ctl, a second panel, a sync tool) ----

// What the other program leaves: the named presets, or no file at all; written the way a sync tool or an
// editor does (a new file renamed over the old one) or in place.
struct ElsewhereCase {
    // Used as the test name, so it must be a valid, unique identifier.
    const char* what;
    std::vector<std::string_view> loaded;               // para.bin when the library loaded it
    std::string_view selected;                          // the user preset selected before the change, "" for none
    std::optional<std::vector<std::string_view>> then;  // para.bin after the other program; nothing: removed
    bool inPlace;
    enum class Op { Reload, Save, Import, Delete } op;
    std::string_view operand;        // the name saved or imported, or the (stale) selection deleted
    std::vector<std::string> file;   // para.bin afterwards
    std::vector<std::string> list;   // the user presets listed afterwards
    std::string_view selectedAfter;  // "" when the selection is not on a user preset
};

// Lets gtest print a parameter by its label instead of dumping the struct's bytes.
void PrintTo(const ElsewhereCase& c, std::ostream* os) { *os << c.what; }

class PresetLibraryElsewhereTest : public PresetLibraryTest, public ::testing::WithParamInterface<ElsewhereCase> {
protected:
    // Removes para.bin when names is empty; otherwise writes the records either in place, keeping
    // the same file, or to a side file renamed over para.bin, which gives a new file as sync tools
    // and editors do.
    void writeElsewhere(const std::optional<std::vector<std::string_view>>& names, bool inPlace) {
        if (!names) {
            std::filesystem::remove(file());
            return;
        }
        Bytes all;
        for (auto n : *names) {
            const auto r = test::handRecord(test::singingDefault(), n);
            all.insert(all.end(), r.begin(), r.end());
        }
        // writeFile returns void, so returning its call simply ends the function after the
        // in-place write.
        if (inPlace) return test::writeFile(file(), all);
        test::writeFile(dir / "para.bin.sync", all);
        std::filesystem::rename(dir / "para.bin.sync", file());
    }
    // Searches only the user range from 62 and returns -1 when the name is absent.
    int indexOf(std::string_view name) const {
        for (int i = 62; i < lib.count(); ++i)
            if (lib.entry(i).nameBytes() == name) return i;
        return -1;
    }
};

// Each case loads a file, optionally selects a user preset, lets another program rewrite or remove
// the file, and then runs one operation. The library must notice the change, merge with the file
// as it now is, keep the list in step with it, and clear the changed flag afterwards.
TEST_P(PresetLibraryElsewhereTest, BuildsOnTheFileAsItIsNow) {
    const ElsewhereCase& c = GetParam();
    // An empty loaded list leaves no file at all, not an empty one.
    if (!c.loaded.empty()) writeElsewhere(c.loaded, false);
    init();
    if (!c.selected.empty()) lib.select(indexOf(c.selected));
    // Taken before the outside change, so a Delete case passes an index that may now point at a
    // different preset or past the end.
    const int staleIndex = indexOf(c.operand);
    writeElsewhere(c.then, c.inPlace);
    EXPECT_TRUE(lib.fileChanged());
    switch (c.op) {
    case ElsewhereCase::Op::Reload:
        EXPECT_TRUE(lib.reloadIfChanged());
        break;
    case ElsewhereCase::Op::Save:
        EXPECT_EQ(lib.savePreset(c.operand, setOf(test::singingDefault())), SaveOutcome::Saved);
        break;
    case ElsewhereCase::Op::Import: {
        const PresetEntry one[] = {PresetEntry::make(setOf(test::singingDefault()), std::string(c.operand))};
        EXPECT_EQ(lib.addPresets(one, false).outcome, AddPresetsResult::Outcome::Added);
        break;
    }
    case ElsewhereCase::Op::Delete:
        ASSERT_GE(staleIndex, 62);
        EXPECT_TRUE(lib.removeUserPreset(staleIndex));
        break;
    }
    EXPECT_EQ(fileNames(), c.file);
    std::vector<std::string> listed(ui.items.begin() + 62, ui.items.end());
    EXPECT_EQ(listed, c.list);
    // The library's count and the UI list must stay the same length after every operation.
    ASSERT_EQ(lib.count(), static_cast<int>(ui.items.size()));
    if (c.selectedAfter.empty()) {
        // A selection outside the user range means it fell back to a built-in.
        EXPECT_LT(lib.selection(), 62);
    } else {
        EXPECT_EQ(lib.selection(), indexOf(c.selectedAfter));
        EXPECT_EQ(ui.selected, lib.selection());
        // A delete leaves the button as the window's own delete does.
        if (c.op == ElsewhereCase::Op::Reload) {
            EXPECT_TRUE(ui.deleteEnabled);
        }
    }
    EXPECT_FALSE(lib.fileChanged());
    EXPECT_TRUE(ui.messages.empty());
}

using Op = ElsewhereCase::Op;
// Covers reloads that take in outside imports, in-place reorders, a removed selected preset
// (selection moves to the one before), and a removed file. Saves and imports keep outside
// additions and deletions. Deletes by a stale index remove the preset that was meant, or nothing
// if it is already gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetLibraryElsewhereTest,
    ::testing::Values(
        ElsewhereCase{"reload_takes_in_an_import",
                      {"one"},
                      "one",
                      {{"one", "imp1"}},
                      false,
                      Op::Reload,
                      "",
                      {"one", "imp1"},
                      {"one", "imp1"},
                      "one"},
        ElsewhereCase{"reload_in_place_edit",
                      {"one", "two"},
                      "two",
                      {{"two", "one"}},
                      true,
                      Op::Reload,
                      "",
                      {"two", "one"},
                      {"two", "one"},
                      "two"},
        ElsewhereCase{"reload_selected_gone",
                      {"a", "b", "c"},
                      "c",
                      {{"a", "b"}},
                      false,
                      Op::Reload,
                      "",
                      {"a", "b"},
                      {"a", "b"},
                      "b"},
        ElsewhereCase{"reload_file_removed", {"a", "b"}, "", std::nullopt, false, Op::Reload, "", {}, {}, ""},
        ElsewhereCase{"save_keeps_an_import",
                      {"one"},
                      "",
                      {{"one", "imp1"}},
                      false,
                      Op::Save,
                      "mine",
                      {"one", "imp1", "mine"},
                      {"one", "imp1", "mine"},
                      ""},
        ElsewhereCase{"save_keeps_a_delete",
                      {"one", "two"},
                      "",
                      {{"two"}},
                      true,
                      Op::Save,
                      "mine",
                      {"two", "mine"},
                      {"two", "mine"},
                      ""},
        ElsewhereCase{"save_after_removal", {"one"}, "", std::nullopt, false, Op::Save, "mine", {"mine"}, {"mine"}, ""},
        ElsewhereCase{"import_keeps_an_import",
                      {},
                      "",
                      {{"imp1"}},
                      false,
                      Op::Import,
                      "imp2",
                      {"imp1", "imp2"},
                      {"imp1", "imp2"},
                      ""},
        ElsewhereCase{"delete_finds_the_preset_meant",
                      {"a", "b", "c"},
                      "",
                      {{"b", "c"}},
                      false,
                      Op::Delete,
                      "c",
                      {"b"},
                      {"b"},
                      "b"},
        ElsewhereCase{
            "delete_of_one_deleted_elsewhere", {"a", "b"}, "", {{"a"}}, false, Op::Delete, "b", {"a"}, {"a"}, ""}),
    [](const ::testing::TestParamInfo<ElsewhereCase>& c) { return std::string(c.param.what); });

// The library's own save does not flag the file as changed, and neither does the same content
// under a new file and timestamp, so the check compares content: reloading reports no change and
// the list stays at 64.
TEST_F(PresetLibraryTest, ItsOwnWritesAndAnIdenticalRewriteAreNoChange) {
    writeUserFile({"one"});
    init();
    EXPECT_FALSE(lib.fileChanged());
    ASSERT_EQ(lib.savePreset("two", setOf(test::singingDefault())), SaveOutcome::Saved);
    EXPECT_FALSE(lib.fileChanged());
    // The same bytes under a new inode and time, as a sync tool that copies back leaves them.
    const auto bytes = test::readFile(file());
    ASSERT_TRUE(bytes);
    test::writeFile(dir / "copy", *bytes);
    std::filesystem::rename(dir / "copy", file());
    EXPECT_FALSE(lib.reloadIfChanged());
    EXPECT_EQ(ui.items.size(), 64u);
}

// Calling the raw save after an outside rewrite, without the reload every higher-level change
// performs first, is refused. The other program's file survives, a message is shown, and the error
// says the file changed.
TEST_F(PresetLibraryTest, AWriteNeverReplacesAFileItHasNotSeen) {
    writeUserFile({"one"});
    init();
    writeUserFile({"one", "theirs"});
    // The low-level write, without the reload every change makes first: refused, their file untouched.
    EXPECT_FALSE(lib.SaveUserPresets());
    EXPECT_EQ(fileNames(), (std::vector<std::string>{"one", "theirs"}));
    EXPECT_EQ(ui.messages, only("保存失败", "提示"));
    EXPECT_NE(lib.lastFileError().find("changed by another program"), std::string::npos) << lib.lastFileError();
}

// The question text and the removal both follow the preset selected ("c"), even though the outside
// change moved it from 64 to 63.
TEST_F(PresetLibraryTest, TheWindowsDeleteRemovesThePresetAskedAbout) {
    writeUserFile({"a", "b", "c"});
    init();
    lib.OnPresetSelected(64);  // "c"
    // Before the delete another program removes "a", moving "c" up one place.
    writeUserFile({"b", "c"});
    lib.DeletePreset();
    EXPECT_EQ(fileNames(), (std::vector<std::string>{"b"}));
    ASSERT_EQ(ui.questions.size(), 1u);
    // Only checks that the name asked about appears in the question.
    EXPECT_NE(ui.questions[0].text.find('c'), std::string::npos);
}

}  // namespace
}  // namespace qv7
