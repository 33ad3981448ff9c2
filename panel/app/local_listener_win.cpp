// The panel's endpoint on Windows: QLocalServer's named pipe, which keeps an instance listening whatever the
// clients do; a flood costs a refusal each, never the pipe. Only this user may open it, so another user of the
// machine can neither send commands nor read replies.
#include "panel/app/local_listener.h"

#include <windows.h>

#include <QLocalSocket>

#include "common/system_error.h"
#include "common/wide_text.h"

namespace qv7::panel {

LocalListener::LocalListener(InstanceClaim& claim, std::string refusal, LineWriter trace, QObject* parent)
    : QObject(parent), path_(claim.socketPath()), refusal_(std::move(refusal)), trace_(orStdout(std::move(trace))) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(kMaxClients);
    // QLocalServer would join a pipe another program made first under this name, and share its clients with it.
    // Holding the first instance while it listens makes sure the pipe is this copy's.
    const std::wstring wide = utf8ToWide(path_);
    const HANDLE first =
        CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    if (first == INVALID_HANDLE_VALUE) {
        error_ = platformError("the pipe is another program's", GetLastError());
        return;
    }
    const bool listening = server_.listen(QString::fromStdString(path_));
    CloseHandle(first);
    if (!listening) error_ = server_.errorString().toStdString();
    if (!listening) return;
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) admit(client);
    });
}

LocalListener::~LocalListener() {
    // The clients go first, while the count they keep is still here.
    for (QLocalSocket* client : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) delete client;
    server_.close();
}

void LocalListener::admit(QLocalSocket* client) {
    if (open_ >= kMaxClients) {
        swamped("more than " + std::to_string(kMaxClients) + " connections at once on " + path_);
        if (!refusal_.empty()) {
            client->write(refusal_.data(), static_cast<qint64>(refusal_.size()));
            client->flush();
        }
        client->disconnectFromServer();
        client->deleteLater();
        return;
    }
    client->setParent(this);
    ++open_;
    connect(client, &QObject::destroyed, this, [this] { --open_; });
    if (take_) take_(client);
    else client->deleteLater();
}

}  // namespace qv7::panel
