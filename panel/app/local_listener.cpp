// What the listener does alike on every platform.
#include "panel/app/local_listener.h"

namespace qv7::panel {

namespace {
// A burst is over after this long without a connection turned away (as long as a silent client may stay).
constexpr std::chrono::seconds kQuiet{10};
}  // namespace

void LocalListener::swamped(const std::string& why) {
    const auto now = std::chrono::steady_clock::now();
    const bool sameBurst = lastTurnedAway_ && now - *lastTurnedAway_ < kQuiet;
    lastTurnedAway_ = now;
    if (sameBurst) return;
    trace_("qv7-panel: " + why + "; turning connections away until the burst is over, the socket stays\n");
}

}  // namespace qv7::panel
