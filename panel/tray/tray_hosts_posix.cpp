/*
 * Merges two watches into one DesktopTrays answer on Linux: a StatusNotifierItem watch always, and
 * an XEmbed watch only under the xcb platform. Both share one `changed` callback, and present()
 * reads each watch afresh, never reporting a native tray.
 */
#include "panel/tray/tray_hosts.h"

#include <QGuiApplication>

#include "panel/tray/sni_host_watch.h"
#include "panel/tray/xembed_tray_watch.h"

namespace qv7::panel {

struct TrayHostWatch::Watches {
    SniHostWatch* sni = nullptr;  // both owned by the TrayHostWatch, as Qt children
    XEmbedTrayWatch* xembed = nullptr;
};

TrayHostWatch::TrayHostWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), watches_(std::make_unique<Watches>()) {
    // Copied here, because the same callback is moved into the XEmbed watch below.
    watches_->sni = new SniHostWatch(changed, this);
    // XEmbed trays exist only on X11.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        watches_->xembed = new XEmbedTrayWatch(std::move(changed), this);
}

TrayHostWatch::~TrayHostWatch() = default;

DesktopTrays TrayHostWatch::present() const {
    // A watch that was never made counts as no tray of its kind.
    return {watches_->sni && watches_->sni->present(), watches_->xembed && watches_->xembed->present(), false};
}

}  // namespace qv7::panel
