// The accepting side of the panel's local endpoint, made to outlast a flood of connections: at most kMaxClients
// connections are open at once, and one over that gets a short refusal and is closed at once. Each platform's way
// sits in local_listener_<platform>.cpp. On Linux, QLocalServer would close its socket, and remove the file, on the
// first failed accept: a burst that used up the process's descriptors would leave every later qv7ctl and every
// second start without the panel. So the socket the claim bound is served here, and stays whatever comes (a
// connection that arrives while no descriptor is left is refused, or waits in the backlog while none can be
// taken). On Windows QLocalServer's named pipe, open to this user alone, is what stays.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/line_writer.h"
#include "panel/core/instance_claim.h"

#ifdef _WIN32
#include <QLocalServer>
#else
#include <QSocketNotifier>
#endif

class QLocalSocket;

namespace qv7::panel {

class LocalListener : public QObject {
public:
    // Leaves far more than the panel needs for commands and second starts, and most descriptors for the rest.
    static constexpr int kMaxClients = 64;

    // Serves the endpoint of `claim` (on Linux its listening socket, taken over, whose file is removed when this
    // goes). `refusal` is what a turned-away connection reads; `trace` takes one line for each burst.
    LocalListener(InstanceClaim& claim, std::string refusal, LineWriter trace, QObject* parent = nullptr);
    ~LocalListener() override;
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Each connection taken, as a socket owned by this object (deleteLater() it when done).
    void onConnection(std::function<void(QLocalSocket*)> take) { take_ = std::move(take); }
    int openClients() const { return open_; }
    // Whether connections are taken; if not, error() says why.
    bool listening() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    void swamped(const std::string& why);
#ifdef _WIN32
    void admit(QLocalSocket* client);
#else
    void acceptSome();
    void admit(int client);
    // Frees the reserve descriptor to accept and refuse one connection; false when there was none to free or it
    // did not help.
    bool turnAwayWithReserve();
    void refuse(int client);
    void pause();

    int fd_;
    int reserve_ = -1;  // a descriptor kept for the moment the process has none left
#endif
    const std::string path_;
    const std::string refusal_;
    const LineWriter trace_;
    std::string error_;
    std::function<void(QLocalSocket*)> take_;
#ifdef _WIN32
    QLocalServer server_;
#else
    std::optional<QSocketNotifier> notifier_;
    QTimer resume_;
#endif
    int open_ = 0;
    // When the last connection was turned away: the trace hears of a burst once.
    std::optional<std::chrono::steady_clock::time_point> lastTurnedAway_;
};

}  // namespace qv7::panel
