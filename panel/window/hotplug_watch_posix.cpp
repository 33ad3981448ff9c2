/*
 * Runs `pending` from the window's event loop each time the hot-plug monitor's descriptor becomes
 * readable.
 */
#include "panel/window/hotplug_watch.h"

#include <QSocketNotifier>

namespace qv7::panel {

std::unique_ptr<QObject> watchHotplug(HidHotplug& hotplug, std::function<void()> pending) {
    // A negative descriptor gives null, so the provider reports that it does not watch removals.
    if (hotplug.fd() < 0) return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(hotplug.fd(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), std::move(pending));
    return notifier;
}

}  // namespace qv7::panel
