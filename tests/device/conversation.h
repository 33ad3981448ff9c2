// The driver talking to the simulated Tolka in process, on a test clock: shared by the conversation tests.
#pragma once

#include <gtest/gtest.h>

#include "device/firmware_image.h"
#include "device/link_runner.h"
#include "driver_support.h"
#include "hex.h"
#include "recorder.h"
#include "sim/sim_transport.h"

namespace qv7::test {

// Keeps each link event as its number pair and each message as "caption|text", in arrival order;
// unlike Recorder it never reads or clears a pending packet.
struct EventLog : LinkEventSink, MessageSink {
    std::vector<Event> events;
    std::vector<std::string> messages;
    void onLinkEvent(LinkEvent e) override { events.push_back(numbers(e)); }
    void showMessage(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + "|" + text);
    }
    // The events other than packet-ready and progress, in order.
    std::vector<Event> notable() const {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.first != 8 || e.second > 2) out.push_back(e);
        return out;
    }
};

// runner is built from clock, device, log and the mfi member, so it must stay declared after them:
// members are initialised in declaration order, and moving it up would hand it unconstructed
// objects.
struct Conversation {
    ManualClock clock;
    sim::SimTransport device;
    mfi d;
    EventLog log;
    LinkRunner runner;
    std::vector<std::string> steps;

    explicit Conversation(sim::SimConfig config = sim::defaultConfig(), sim::LinkFaults faults = {})
        : device(std::move(config), faults, &clock), runner(d, device, clock, &log) {
        d.setMessageSink(&log);
        // The callback holds this, so lines reach this object's steps only while the object stays
        // where it was built.
        d.setDiagnostics([this](std::string_view l) { steps.emplace_back(l); });
    }
    // Connects with startMode, then runs until parameters have been received and the step is idle;
    // true only when runUntil ends with Done within timeoutMs.
    bool startUp(int startMode = 1, int64_t timeoutMs = 30000) {
        runner.session().connect(startMode);
        return runner.runUntil([&] { return d.mfiParamsReceived() && d.step() == kStepIdle; }, timeoutMs) ==
               LinkRunner::Outcome::Done;
    }
    bool idle(int64_t timeoutMs = 30000) {
        return runner.runUntil([&] { return d.step() == kStepIdle; }, timeoutMs) == LinkRunner::Outcome::Done;
    }
    // Start-up, then one changed field sent; true when the device ends up holding it.
    bool startUpAndChange(std::size_t byte, uint8_t value, int64_t timeoutMs) {
        if (!startUp(1, timeoutMs)) return false;
        // Starting from the parameters already read means only the one byte differs from what the
        // device holds.
        ParameterSet s = d.deviceParameters();
        s.set(byte, value);
        d.mfiSetPara(s);
        if (!idle(timeoutMs)) return false;
        bool held = false;
        // Reads the simulator's own parameters rather than any reported back, so a true result
        // means the value actually landed there.
        device.withDevice([&](sim::TolkaSim& sim) { held = sim.parameters().at(byte) == value; });
        return held;
    }
};

// The default config with only the firmware version replaced, as the start-up variants need it.
inline sim::SimConfig withFirmware(const std::string& version) {
    auto c = sim::defaultConfig();
    c.firmwareVersion = version;
    return c;
}

}  // namespace qv7::test
