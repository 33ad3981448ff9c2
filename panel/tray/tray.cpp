// Tray icon and its menu ("显示面板", "关于", "关闭"), made once a tray is there and shown only while one is.
#include "panel/tray/tray.h"

#include <QGuiApplication>

#include "panel/core/autostart.h"
#include "panel/core/control_table.h"
#include "panel/widgets/app_icon.h"
#include "panel/widgets/window_texts.h"

namespace qv7::panel {

namespace {
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
}  // namespace

Tray::Tray(const QString& tip, std::function<void()> restore, std::function<void()> about, std::function<void()> quit,
           QObject* parent)
    : QObject(parent), tip_(tip), restore_(std::move(restore)) {
    menu_.addAction(windowText(kTrayShow), this, [this] { restoreWindow(); });
    menu_.addAction(windowText(kAboutMenuText), this, [about = std::move(about)] { about(); });
    close_ = menu_.addAction(windowText(kTrayClose), this, [quit = std::move(quit)] { quit(); });
}

Tray::~Tray() = default;

void Tray::offerAutostart(std::filesystem::path place, std::function<void(const std::string&)> failed) {
    autostartPlace_ = std::move(place);
    autostart_ = new QAction(windowText(kTrayAutostart), &menu_);
    autostart_->setCheckable(true);
    menu_.insertAction(close_, autostart_);
    // Triggered, not toggled: only the user's choice writes; the refresh below sets the mark without writing.
    connect(autostart_, &QAction::triggered, this, [this, failed = std::move(failed)](bool on) {
        const FileResult result = setAutostart(autostartPlace_, on);
        refreshAutostart();
        if (!result) failed(result.error);
    });
    // The file may be changed by the desktop's own settings or by hand while the panel runs.
    connect(&menu_, &QMenu::aboutToShow, this, [this] { refreshAutostart(); });
    refreshAutostart();
}

void Tray::refreshAutostart() {
    if (autostart_) autostart_->setChecked(autostartEnabled(autostartPlace_));
}

void Tray::followDesktop(std::function<void(bool)> usableChanged) {
    usableChanged_ = std::move(usableChanged);
    watch_ = new TrayHostWatch([this] { desktopChanged(); }, this);
    desktopChanged();
}

void Tray::desktopChanged() { setHosts(watch_ ? watch_->present() : Hosts{}); }

void Tray::setHosts(Hosts hosts) {
    hosts_ = hosts;
    // Qt picks its tray backend once per process, when the first icon is made; made only once a tray is
    // there, the icon gets the backend of that tray instead of none.
    if (!icon_ && (hosts.statusNotifier || hosts.xembed || hosts.native)) createIcon();
    const bool now = usable();
    if (now == usable_) return;
    usable_ = now;
    if (!now) hide();
    if (usableChanged_) usableChanged_(now);
}

bool Tray::usable() const {
    if (!icon_) return false;
    if (hosts_.native) return true;
    return iconOnStatusNotifier_ ? hosts_.statusNotifier : hosts_.xembed;
}

void Tray::createIcon() {
    // On Linux off X11 Qt's only backend is D-Bus; on X11 it takes D-Bus when a host is registered, else XEmbed.
    // Windows has its own, whatever this says.
    iconOnStatusNotifier_ = hosts_.statusNotifier || !onX11();
    icon_ = std::make_unique<QSystemTrayIcon>(appIcon());
    icon_->setToolTip(tip_);
    icon_->setContextMenu(&menu_);
    // StatusNotifierItem hosts report a click as Trigger and never a double-click. Queued: the XEmbed icon
    // widget that reports the click is deleted when the icon hides.
    connect(
        icon_.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) restoreWindow();
        },
        Qt::QueuedConnection);
}

void Tray::restoreWindow() {
    restore_();
    hide();
}

void Tray::show() {
    if (usable()) icon_->show();
}

void Tray::hide() {
    if (icon_) icon_->hide();
}

}  // namespace qv7::panel
