// qv7ctl's side of the hand-over: one request to the panel that holds the Tolka, over the endpoint the panel named
// in the device's lock file. Linux: a unix stream socket at a path. Windows: the named pipe of the panel's
// QLocalServer (\\.\pipe\NAME, or NAME alone, as QLocalServer spells it).
#pragma once

#include <string>

#include "app/handover_message.h"

namespace qv7::cli {

enum class Sent {
    Answered,     // `reply` holds the panel's answer
    Unreachable,  // nothing was sent (the panel is gone or not listening); worth looking at the lock again
    NoReply,      // sent, but no whole answer within timeoutSec
};

Sent askPanel(const std::string& endpoint, const std::string& request, int timeoutSec, handover::Reply& reply);

}  // namespace qv7::cli
