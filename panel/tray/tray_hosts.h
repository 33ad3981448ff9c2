// The trays the desktop offers, followed for the whole session. Each platform's way sits in
// tray_hosts_<platform>.cpp: on Linux a StatusNotifierItem host on the session bus and an XEmbed tray on the X
// display, either of which may come and go; on Windows the notification area, there as long as Explorer is.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace qv7::panel {

struct DesktopTrays {
    bool statusNotifier = false;  // a StatusNotifierItem host on the session bus
    bool xembed = false;          // an XEmbed tray on the X display
    bool native = false;          // the system's own notification area (Windows)
};

class TrayHostWatch : public QObject {
public:
    // `changed` hears whenever what present() answers may have changed.
    TrayHostWatch(std::function<void()> changed, QObject* parent);
    ~TrayHostWatch() override;
    DesktopTrays present() const;

private:
    struct Watches;
    std::unique_ptr<Watches> watches_;
};

}  // namespace qv7::panel
