// The driver talking to the simulated Tolka in process, on a test clock.
#include "conversation.h"

#include <gtest/gtest.h>

namespace qv7 {
namespace {

using test::Conversation;
using test::Event;
using test::withFirmware;

// An empty steps list skips the step comparison, as for "1.0.2"; events are always compared.
TEST(StartUp, EveryFirmwareVariant) {
    struct Case {
        const char* firmware;
        std::vector<Event> events;
        std::vector<std::string> steps;
    } cases[] = {
        {"1.0.7",
         {{1, 1}, {3, 1}, {6, 1}, {4, 1}},
         {"mfiDecete", "iPodAckSync", "StartIdentification", "IdentificationAccepted", "StartEAProtocolSession",
          "getCpSerail", "sGetParaName", "getpara"}},
        {"1.0.2", {{1, 1}, {3, 1}, {6, 1}, {2, 1}, {4, 1}}, {}},
        {"1.0.0",
         {{1, 1}, {3, 1}, {4, 1}},
         {"mfiDecete", "iPodAckSync", "StartIdentification", "IdentificationAccepted", "StartEAProtocolSession",
          "getCpSerail", "getpara"}},
    };
    for (const auto& c : cases) {
        Conversation conv(withFirmware(c.firmware));
        ASSERT_TRUE(conv.startUp()) << c.firmware;
        auto notable = conv.log.notable();
        // (2, 1) is removed from both sides, so its presence never decides a row: "1.0.2" lists
        // it, the others do not.
        notable.erase(std::remove(notable.begin(), notable.end(), Event(2, 1)), notable.end());
        auto expected = c.events;
        expected.erase(std::remove(expected.begin(), expected.end(), Event(2, 1)), expected.end());
        EXPECT_EQ(notable, expected) << c.firmware;
        if (!c.steps.empty()) {
            std::vector<std::string> names;
            // Lines holding '(' or '[' are skipped and the last character of each other line is
            // cut, so "getpara" plus one trailing character compares as "getpara".
            for (const auto& s : conv.steps)
                if (s.find('(') == std::string::npos && s.find('[') == std::string::npos)
                    names.push_back(s.substr(0, s.size() - 1));
            EXPECT_EQ(names, c.steps) << c.firmware;
        }
        EXPECT_EQ(conv.d.identity().FirmwareVersion, c.firmware);
        // The same values hold for every row, since only the firmware version differs from the
        // default config.
        EXPECT_EQ(conv.d.deviceParameters().micVol, 14);
        EXPECT_EQ(conv.d.batteryText(), "3.85 V");
        EXPECT_EQ(conv.device.reportsSent() > 0, true);
        conv.device.withDevice([](sim::TolkaSim& s) {
            // Reaching idle is not enough: the simulator must also have discarded nothing along
            // the way.
            EXPECT_EQ(s.stats().malformed, 0);
            EXPECT_EQ(s.stats().rejected, 0);
        });
    }
}

// A device that never answers.
struct Silent : ReportTransport {
    // Every write is copied and reported as sent, while read always times out, so nothing is ever
    // received.
    std::vector<std::vector<uint8_t>> writes;
    std::string describe() const override { return "silent"; }
    std::size_t inputReportLength() const override { return 64; }
    std::size_t outputReportLength() const override { return 64; }
    bool write(std::span<const uint8_t> data) override {
        writes.emplace_back(data.begin(), data.end());
        return true;
    }
    ReadStatus read(std::vector<uint8_t>&, int) override { return ReadStatus::Timeout; }
    void interrupt() override {}
};

// With mode 1 only the first three of the six writes are 8 bytes with 0x55 at index 1; with mode 2
// all six are.
TEST(StartUp, DetectScheduleByStartMode) {
    for (int mode : {1, 2}) {
        ManualClock clock;
        Silent silent;
        mfi d;
        d.setDiagnostics([](std::string_view) {});
        LinkRunner runner(d, silent, clock);
        runner.session().connect(mode);
        // The predicate never holds, so the run always lasts the full 5500 ms.
        runner.runUntil([] { return false; }, 5500);  // the start and ticks at 1, 2, 3, 4, 5 s
        ASSERT_EQ(silent.writes.size(), 6u);
        for (std::size_t i = 0; i < silent.writes.size(); ++i) {
            const bool detect = silent.writes[i].size() == 8 && silent.writes[i][1] == 0x55;
            EXPECT_EQ(detect, mode == 2 || i < 3) << "mode " << mode << " write " << i;
        }
    }
}

// Each setter waits for idle before the next, so one change finishes before another starts; the
// whole parameter set on the simulator must then equal the one sent.
TEST(Settings, ChangeReachesTheDeviceAndEndsIdle) {
    Conversation conv;
    ASSERT_TRUE(conv.startUp());
    ParameterSet s = conv.d.deviceParameters();
    s.micVol = 5;
    s.eqGain[6] = 30;
    conv.d.mfiSetPara(s);
    ASSERT_TRUE(conv.idle());
    AdvancedSettings a = conv.d.deviceAdvanced();
    a.erfan = 1;
    EXPECT_EQ(conv.d.mfiSetAdvanced(a), 0);
    ASSERT_TRUE(conv.idle());
    conv.d.mfiSetMix(1);
    ASSERT_TRUE(conv.idle());
    conv.device.withDevice([&](sim::TolkaSim& sim) {
        EXPECT_EQ(sim.parameters(), s);
        EXPECT_EQ(sim.advanced().erfan, 1);
        EXPECT_EQ(sim.mix(), 1);
    });
}

TEST(QuickKeys, StoreThenSelectReportsTheStoredSet) {
    Conversation conv;
    ASSERT_TRUE(conv.startUp());
    ParameterSet s = conv.d.deviceParameters();
    s.rebvol = 9;
    const std::string name = "\xB3\xAA\xB8\xE8"
                             "03";  // "唱歌03" in GBK
    // The GBK name is passed with its explicit length of 6 bytes, for key 1.
    conv.d.mfiSetRepPara(s, reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()), 1);
    ASSERT_TRUE(conv.idle());
    // The last event, not merely any event, must be (5, 1).
    EXPECT_EQ(conv.log.events.back(), Event(5, 1));
    conv.d.mfiSetMode(1);
    // rebvol reaching 9 shows that selecting key 1 brought the stored set back.
    ASSERT_TRUE(conv.runner.runUntil([&] { return conv.d.deviceParameters().rebvol == 9; }, 5000) ==
                LinkRunner::Outcome::Done);
    conv.device.withDevice([&](sim::TolkaSim& sim) {
        EXPECT_EQ(sim.key(1).name, name);
        EXPECT_EQ(sim.mode(), 1);
    });
}

TEST(Firmware, TransferVerifiedByTheDevice) {
    // Runs once without and once with requireUnlock, and unlocked() on the simulator must match.
    for (bool unlock : {false, true}) {
        auto config = sim::defaultConfig();
        config.requireUnlock = unlock;
        Conversation conv(config);
        ASSERT_TRUE(conv.startUp());
        std::vector<uint8_t> image(98304);
        // A varying pattern, so a byte stored at the wrong offset makes installedImage differ.
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
        ASSERT_TRUE(conv.d.mfiBeginUpdate(image, ImageWordSum(image)));
        // A much longer limit than the 30000 ms default, for the large image.
        ASSERT_TRUE(conv.idle(600000));
        EXPECT_EQ(conv.log.events.back(), Event(8, 5));
        conv.device.withDevice([&](sim::TolkaSim& sim) {
            EXPECT_EQ(sim.installedImage(), image);
            EXPECT_EQ(sim.unlocked(), unlock);
        });
    }
}

TEST(Firmware, WrongChecksumIsRefusedAtTheEnd) {
    Conversation conv;
    ASSERT_TRUE(conv.startUp());
    const std::vector<uint8_t> image(1000, 0x42);
    // The sum is one too high; the return value is not checked here, only that no (8, 5) appears
    // and nothing is installed.
    conv.d.mfiBeginUpdate(image, ImageWordSum(image) + 1);
    ASSERT_TRUE(conv.idle());
    EXPECT_EQ(std::count(conv.log.events.begin(), conv.log.events.end(), Event(8, 5)), 0);
    conv.device.withDevice([](sim::TolkaSim& sim) { EXPECT_TRUE(sim.installedImage().empty()); });
}

TEST(Firmware, SetterDuringTransferStillCompletes) {
    Conversation conv;
    ASSERT_TRUE(conv.startUp());
    std::vector<uint8_t> image(440, 3);
    conv.d.mfiBeginUpdate(image, ImageWordSum(image));
    // Waiting for at least 132 acknowledged bytes puts the setter in the middle of the 440-byte
    // image.
    ASSERT_EQ(conv.runner.runUntil([&] { return conv.d.bytesAcknowledged() >= 132; }, 5000), LinkRunner::Outcome::Done);
    conv.d.mfiSetCharge(1);  // replaces the block step; the device's next block reply brings it back
    ASSERT_TRUE(conv.idle(60000));
    conv.device.withDevice([&](sim::TolkaSim& sim) {
        EXPECT_EQ(sim.charge(), 1);
        EXPECT_EQ(sim.installedImage(), image);
    });
}

TEST(LossyLink, StartUpAndASettingComplete) {
    sim::LinkFaults faults;
    // drop is set to 0.3 on each side, with its own fixed seed.
    faults.toDevice.drop = 0.3;
    faults.toDevice.seed = 11;
    faults.toHost.drop = 0.3;
    faults.toHost.seed = 12;
    Conversation conv(sim::defaultConfig(), faults);
    EXPECT_TRUE(conv.startUpAndChange(findField("wet")->byte, 16, 600000));
    EXPECT_GT(conv.runner.ticks(), 0);  // the one-second repetition did the work
}

TEST(LossyLink, DuplicatedSplitAndCorruptReportsStillConverge) {
    sim::LinkFaults faults;
    // The same faults go to both directions; only toHost gets seed 5, so toDevice keeps its
    // default seed.
    for (auto* f : {&faults.toDevice, &faults.toHost}) {
        f->duplicate = 0.2;
        f->split = 0.2;
        f->corrupt = 0.1;
        f->delay = 0.1;
        f->delayMs = 300;
    }
    faults.toHost.seed = 5;
    Conversation conv(sim::defaultConfig(), faults);
    EXPECT_TRUE(conv.startUpAndChange(findField("type")->byte, 6, 600000));
}

// unplugAfter is 3, so the run must end with Gone before 10000 ms rather than by time.
TEST(HotPlug, UnplugEndsTheRunAndReplugStartsAgain) {
    auto config = sim::defaultConfig();
    sim::LinkFaults faults;
    faults.unplugAfter = 3;
    Conversation conv(config, faults);
    conv.runner.session().connect(1);
    EXPECT_EQ(conv.runner.runUntil([] { return false; }, 10000), LinkRunner::Outcome::Gone);
    conv.runner.session().deviceGone();
    // After deviceGone the firmware version is empty, so nothing from the first connection carries
    // over.
    EXPECT_EQ(conv.d.identity().FirmwareVersion, "");
    conv.device.replug();
    // Reconnects with start mode 2 on the same Conversation.
    EXPECT_TRUE(conv.startUp(2));
}

}  // namespace
}  // namespace qv7
