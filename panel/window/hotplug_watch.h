// Hot-plug events handed to the window thread: `pending` runs from the event loop whenever `hotplug` has events to
// dispatch. Each platform's way sits in hotplug_watch_<platform>.cpp (a socket notifier on the monitor's
// descriptor; an event notifier on the notification window's event).
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "hid/hotplug.h"

namespace qv7::panel {

// Null when `hotplug` is not registered.
std::unique_ptr<QObject> watchHotplug(HidHotplug& hotplug, std::function<void()> pending);

}  // namespace qv7::panel
