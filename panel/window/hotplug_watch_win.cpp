#include "panel/window/hotplug_watch.h"

#include <windows.h>

#include <QWinEventNotifier>

namespace qv7::panel {

std::unique_ptr<QObject> watchHotplug(HidHotplug& hotplug, std::function<void()> pending) {
    if (hotplug.event() == nullptr) return nullptr;
    // The event stays signalled until dispatch() has taken the queue, so nothing is missed between the two.
    auto notifier = std::make_unique<QWinEventNotifier>(static_cast<HANDLE>(hotplug.event()));
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), std::move(pending));
    return notifier;
}

}  // namespace qv7::panel
