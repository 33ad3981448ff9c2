// Windows' notification area has no watch of its own: Qt re-adds its icon when Explorer restarts
// (TaskbarCreated), so asking Qt at each change is enough.
#include "panel/tray/tray_hosts.h"

#include <QSystemTrayIcon>

namespace qv7::panel {

struct TrayHostWatch::Watches {};

TrayHostWatch::TrayHostWatch(std::function<void()> /*changed*/, QObject* parent) : QObject(parent) {}

TrayHostWatch::~TrayHostWatch() = default;

DesktopTrays TrayHostWatch::present() const { return {false, false, QSystemTrayIcon::isSystemTrayAvailable()}; }

}  // namespace qv7::panel
