// What the driver tells the window, one enumerator per happening, and the sink that hears it.
#pragma once

#include <cstdint>

namespace qv7 {

enum class LinkEvent : uint8_t {
    kIdentified,       // the device's identification has been stored
    kBattery,          // a battery reading came in
    kChipSerial,       // the chip serial came in (after the next step has run)
    kParameters,       // an accepted parameter reply
    kQuickKeyWritten,  // the device acknowledged a quick-key preset
    kQuickKeyNames,    // the quick-key names came in (after the next step has run)
    kPacketReady,      // a step run has left a packet to write (any step but a data block's)
    kProgress,         // a data block of the firmware write has been built; it is written by the step's caller
    kRearmStepTimer,   // never raised by the driver: the window's own request to re-arm its step timer
    kOverSent,         // the end of the firmware write has been built, before its packet-ready
    kUpdateDone,       // the device has written the firmware
};

// The event's numbers as the window message carries them (first and second parameter): what logs and
// recorded conversations show.
struct LinkEventCode {
    int wParam;
    int lParam;
    friend bool operator==(const LinkEventCode&, const LinkEventCode&) = default;
};

constexpr LinkEventCode codeOf(LinkEvent e) {
    switch (e) {
    case LinkEvent::kIdentified:
        return {1, 1};
    case LinkEvent::kBattery:
        return {2, 1};
    case LinkEvent::kChipSerial:
        return {3, 1};
    case LinkEvent::kParameters:
        return {4, 1};
    case LinkEvent::kQuickKeyWritten:
        return {5, 1};
    case LinkEvent::kQuickKeyNames:
        return {6, 1};
    case LinkEvent::kPacketReady:
        return {8, 1};
    case LinkEvent::kProgress:
        return {8, 2};
    case LinkEvent::kRearmStepTimer:
        return {8, 3};
    case LinkEvent::kOverSent:
        return {8, 4};
    case LinkEvent::kUpdateDone:
        return {8, 5};
    }
    return {0, 0};
}

// The events only a firmware write raises: what the update group shows. Packet-ready is not among them;
// every step raises it, a setting's as much as the write's.
constexpr bool isTransferEvent(LinkEvent e) {
    return e == LinkEvent::kProgress || e == LinkEvent::kOverSent || e == LinkEvent::kUpdateDone;
}

// Receives the driver's events synchronously; the handler finishes before the driver goes on.
class LinkEventSink {
public:
    virtual ~LinkEventSink() = default;
    virtual void onLinkEvent(LinkEvent e) = 0;
};

}  // namespace qv7
