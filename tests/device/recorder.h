// Records what the driver reports and writes, for the driver tests.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/mfi.h"

namespace qv7::test {

// An event as the window message numbers it (first and second parameter): the tests name events so.
using Event = std::pair<int, int>;
inline Event numbers(LinkEvent e) { return {codeOf(e).wParam, codeOf(e).lParam}; }

// Records events, messages, diagnostic lines and every packet that would be written.
struct Recorder : LinkEventSink, MessageSink {
    mfi* driver = nullptr;
    std::vector<Event> events;
    std::vector<std::string> messages;
    std::vector<std::vector<uint8_t>> written;  // packet-ready writes
    std::vector<std::string> trace;

    void attach(mfi& d) {
        driver = &d;
        d.setEventSink(this);
        d.setMessageSink(this);
        d.setDiagnostics([this](std::string_view l) { trace.emplace_back(l); });
    }
    void onLinkEvent(LinkEvent e) override {
        events.push_back(numbers(e));
        if (e == LinkEvent::kPacketReady && driver->pendingLength() > 0) {
            auto p = driver->pendingPacket();
            written.emplace_back(p.begin(), p.end());
            driver->clearPending();
        }
    }
    void showMessage(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + "|" + text);
    }
    void clear() {
        events.clear();
        messages.clear();
        written.clear();
        trace.clear();
    }
};

}  // namespace qv7::test
