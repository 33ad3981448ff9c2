// The local link on Windows: a message-mode named pipe \\.\pipe\NAME, the stand-in for SOCK_SEQPACKET. Reads and
// writes are overlapped, so a wait covers the operation and an auto-reset wake-up event at once
// (WaitForMultipleObjects), and an operation given up is cancelled with CancelIoEx.
#include "device/local_link.h"

#include <windows.h>

#include <algorithm>

#include "common/system_error.h"
#include "common/wide_text.h"

namespace qv7 {

namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

// NAME, or a full \\.\pipe\NAME. A backslash is no part of a pipe's own name: a path-like name keeps its
// meaning with slashes instead, so a test's scratch path works as a name on both platforms.
std::wstring pipePath(const std::string& name) {
    std::wstring wide = utf8ToWide(name);
    const std::wstring prefix = kPipePrefix;
    if (wide.size() > prefix.size() && wide.compare(0, prefix.size(), prefix) == 0) return wide;
    std::replace(wide.begin(), wide.end(), L'\\', L'/');
    return prefix + wide;
}

DWORD waitTime(int timeoutMs) { return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs); }

class Event {
public:
    explicit Event(bool manualReset) : h_(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~Event() {
        if (h_) CloseHandle(h_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

class PipeLink : public LocalLink {
public:
    explicit PipeLink(HANDLE pipe) : pipe_(pipe) {}
    ~PipeLink() override { CloseHandle(pipe_); }
    PipeLink(const PipeLink&) = delete;
    PipeLink& operator=(const PipeLink&) = delete;

    bool ready() const { return readDone_.get() && writeDone_.get() && wake_.get(); }

    ReadStatus receive(std::vector<uint8_t>& message, int timeoutMs) override {
        uint8_t buf[kMaxMessage];
        OVERLAPPED ov{};
        ov.hEvent = readDone_.get();
        DWORD got = 0;
        bool more = false;
        if (!ReadFile(pipe_, buf, sizeof buf, nullptr, &ov)) {
            const DWORD err = GetLastError();
            if (err == ERROR_MORE_DATA) {
                more = true;
            } else if (err != ERROR_IO_PENDING) {
                return ReadStatus::Gone;
            } else {
                const HANDLE waits[2] = {readDone_.get(), wake_.get()};
                const DWORD w = WaitForMultipleObjects(2, waits, FALSE, waitTime(timeoutMs));
                if (w != WAIT_OBJECT_0) CancelIoEx(pipe_, &ov);
                // After a cancel the read has either ended or delivered: a message that came in the meantime
                // is kept, not lost.
                if (!GetOverlappedResult(pipe_, &ov, &got, TRUE)) {
                    const DWORD err2 = GetLastError();
                    if (err2 == ERROR_MORE_DATA) {
                        more = true;
                    } else if (err2 == ERROR_OPERATION_ABORTED) {
                        return w == WAIT_OBJECT_0 + 1 ? ReadStatus::Interrupted : ReadStatus::Timeout;
                    } else {
                        return ReadStatus::Gone;
                    }
                }
            }
        }
        if (!GetOverlappedResult(pipe_, &ov, &got, FALSE) && GetLastError() != ERROR_MORE_DATA) return ReadStatus::Gone;
        if (more) discardRestOfMessage();
        // A message without bytes carries no report; the link is still there (a closed pipe fails the read).
        if (got == 0) return ReadStatus::Timeout;
        message.assign(buf, buf + std::min<std::size_t>(got, sizeof buf));
        return ReadStatus::Report;
    }

    bool send(std::span<const uint8_t> message, int timeoutMs) override {
        OVERLAPPED ov{};
        ov.hEvent = writeDone_.get();
        DWORD wrote = 0;
        if (!WriteFile(pipe_, message.data(), static_cast<DWORD>(message.size()), nullptr, &ov)) {
            if (GetLastError() != ERROR_IO_PENDING) return false;
            if (WaitForSingleObject(writeDone_.get(), waitTime(timeoutMs)) != WAIT_OBJECT_0) CancelIoEx(pipe_, &ov);
        }
        return GetOverlappedResult(pipe_, &ov, &wrote, TRUE) && wrote == message.size();
    }

    void interrupt() override { SetEvent(wake_.get()); }

    bool hungUp() override {
        if (PeekNamedPipe(pipe_, nullptr, 0, nullptr, nullptr, nullptr)) return false;
        const DWORD err = GetLastError();
        return err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED || err == ERROR_NO_DATA;
    }

private:
    // Like SOCK_SEQPACKET with MSG_TRUNC: what does not fit one message's buffer is dropped, not read as the next.
    void discardRestOfMessage() {
        uint8_t rest[kMaxMessage];
        for (;;) {
            OVERLAPPED ov{};
            ov.hEvent = readDone_.get();
            DWORD n = 0;
            if (ReadFile(pipe_, rest, sizeof rest, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING) {
                if (GetOverlappedResult(pipe_, &ov, &n, TRUE)) return;
            }
            if (GetLastError() != ERROR_MORE_DATA) return;
        }
    }

    HANDLE pipe_;
    Event readDone_{true};
    Event writeDone_{true};
    Event wake_{false};
};

std::unique_ptr<LocalLink> wrap(HANDLE pipe, std::string& error) {
    auto link = std::make_unique<PipeLink>(pipe);
    if (!link->ready()) {
        error = platformError("CreateEvent", GetLastError());
        return nullptr;
    }
    return link;
}

class PipeListener : public LocalListener {
public:
    PipeListener(std::wstring path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}
    ~PipeListener() override {
        if (pending_) {
            CancelIoEx(instance_, &connect_);
            DWORD unused = 0;
            GetOverlappedResult(instance_, &connect_, &unused, TRUE);
        }
        if (instance_ != INVALID_HANDLE_VALUE) CloseHandle(instance_);
    }
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // A new instance to connect to; the first one claims the name, so a second server on it fails.
    bool open(bool first, std::string& error) {
        if (!connected_.get()) {
            error = platformError("CreateEvent", GetLastError());
            return false;
        }
        instance_ = CreateNamedPipeW(
            path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, LocalLink::kMaxMessage * 16, LocalLink::kMaxMessage * 16, 0, nullptr);
        if (instance_ == INVALID_HANDLE_VALUE) {
            error = platformError("cannot listen on " + name_, GetLastError());
            return false;
        }
        return true;
    }

    std::unique_ptr<LocalLink> accept(int timeoutMs) override {
        if (instance_ == INVALID_HANDLE_VALUE) {
            std::string unused;
            if (!open(false, unused)) return nullptr;
        }
        if (!pending_) {
            connect_ = OVERLAPPED{};
            connect_.hEvent = connected_.get();
            if (!ConnectNamedPipe(instance_, &connect_)) {
                const DWORD err = GetLastError();
                if (err == ERROR_IO_PENDING) pending_ = true;
                else if (err != ERROR_PIPE_CONNECTED) return restart();
            }
        }
        if (pending_) {
            // Still waiting at the end: the connect stays pending for the next call.
            if (WaitForSingleObject(connected_.get(), waitTime(timeoutMs)) != WAIT_OBJECT_0) return nullptr;
            pending_ = false;
            DWORD unused = 0;
            if (!GetOverlappedResult(instance_, &connect_, &unused, FALSE)) return restart();
        }
        const HANDLE client = instance_;
        instance_ = INVALID_HANDLE_VALUE;
        std::string unused;
        // The next instance at once: a host that connects while this one is served waits in it, as in a
        // socket's backlog, instead of finding no pipe at all.
        open(false, unused);
        return wrap(client, unused);
    }

private:
    // A client that came and went before it was taken: a fresh instance for the next one.
    std::unique_ptr<LocalLink> restart() {
        pending_ = false;
        DisconnectNamedPipe(instance_);
        CloseHandle(instance_);
        instance_ = INVALID_HANDLE_VALUE;
        return nullptr;
    }

    std::wstring path_;
    std::string name_;
    HANDLE instance_ = INVALID_HANDLE_VALUE;
    Event connected_{true};
    OVERLAPPED connect_{};
    bool pending_ = false;
};

}  // namespace

std::unique_ptr<LocalLink> LocalLink::connect(const std::string& name, std::string& error) {
    const std::wstring path = pipePath(name);
    for (int attempt = 0;; ++attempt) {
        const HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) {
                error = platformError("cannot connect to " + name, GetLastError());
                CloseHandle(pipe);
                return nullptr;
            }
            return wrap(pipe, error);
        }
        const DWORD err = GetLastError();
        // Every instance busy: the server makes the next one as it takes a client.
        if (err == ERROR_PIPE_BUSY && attempt < 20) {
            WaitNamedPipeW(path.c_str(), 100);
            continue;
        }
        error = platformError("cannot connect to " + name, err);
        return nullptr;
    }
}

std::unique_ptr<LocalListener> LocalListener::listen(const std::string& name, std::string& error) {
    if (name.empty()) {
        error = "a pipe name must not be empty";
        return nullptr;
    }
    auto listener = std::make_unique<PipeListener>(pipePath(name), name);
    if (!listener->open(true, error)) return nullptr;
    return listener;
}

const char* localLinkScheme() { return "pipe"; }

std::string localLinkAddress(const std::string& name) { return wideToUtf8(pipePath(name)); }

unsigned long localLinkListenerId(const std::string& name) {
    // Waiting no time connects nothing: it only says whether an instance of the pipe exists, free or taken.
    const std::wstring path = pipePath(name);
    if (WaitNamedPipeW(path.c_str(), 1)) return 1;
    return GetLastError() == ERROR_SEM_TIMEOUT ? 1 : 0;
}

std::string localLinkSpelling() { return "pipe:NAME"; }

const char* localListenHelp() {
    return "the message-mode named pipe \\\\.\\pipe\\NAME (qv7ctl --device pipe:NAME reaches it)";
}

const char* localLinkHelp() {
    return "pipe:NAME (a device on the named pipe \\\\.\\pipe\\NAME, e.g. qv7-sim --listen NAME)";
}

}  // namespace qv7
