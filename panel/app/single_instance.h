// One panel per user: the copy that claimed the name serves its socket, and each later start asks it to come
// forward (the claim itself, before anything else is built, is in instance_claim.h). The same socket takes the
// commands qv7ctl hands over while the panel holds the Tolka (app/handover_message.h), one at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/line_writer.h"
#include "panel/app/local_listener.h"
#include "panel/core/forwarded_commands.h"
#include "panel/core/instance_claim.h"

class QLocalSocket;

namespace qv7::panel {

class SingleInstance : public QObject {
public:
    // Serves the claimed socket; `show` runs on the window thread once for each later start. `trace` hears of
    // bursts of connections turned away.
    SingleInstance(InstanceClaim claim, std::function<void()> show, LineWriter trace = {}, QObject* parent = nullptr);
    // Without it, every hand-over is refused.
    void carryOut(std::unique_ptr<ForwardedCommands> commands) { commands_ = std::move(commands); }

private:
    struct Pending {
        QPointer<QLocalSocket> client;
        std::vector<std::string> args;
        std::optional<std::string> attachment;
    };
    void serve(QLocalSocket* client);
    void request(QLocalSocket* client, const QByteArray& line);
    // Reads more of the attachment a request announced; queues the request once it is whole.
    void readAttachment(QLocalSocket* client);
    void queue(QLocalSocket* client, std::vector<std::string> args, std::optional<std::string> attachment);
    void runNext();
    void answer(QLocalSocket* client, const handover::Reply& reply);

    // Declared first so it is released last: the server removes its socket file while the lock is still held.
    InstanceClaim claim_;
    std::unique_ptr<LocalListener> listener_;
    std::function<void()> show_;
    std::unique_ptr<ForwardedCommands> commands_;
    std::deque<Pending> pending_;
    std::map<QLocalSocket*, Pending> attaching_;  // requests whose attachment is still arriving
    QPointer<QLocalSocket> running_;
    QTimer poll_;
};

}  // namespace qv7::panel
