// A local message link between a host and a device played by another process (qv7-sim --listen): each message is
// one report's bytes. Linux: a SOCK_SEQPACKET unix socket at a path. Windows: a message-mode named pipe
// \\.\pipe\NAME, the stand-in for SOCK_SEQPACKET (one WriteFile is one message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/report_transport.h"

namespace qv7 {

class LocalLink {
public:
    static constexpr std::size_t kMaxMessage = 256;

    // Connects to the link `name` (a socket path; a pipe name). Null on failure, with `error` saying why.
    static std::unique_ptr<LocalLink> connect(const std::string& name, std::string& error);
    virtual ~LocalLink() = default;

    // Waits up to timeoutMs (negative: no limit) for one message: Report with `message` holding it (cut to
    // kMaxMessage), Timeout, Interrupted (interrupt() from another thread), or Gone (the other end closed).
    virtual ReadStatus receive(std::vector<uint8_t>& message, int timeoutMs) = 0;
    // Sends `message` as one message within timeoutMs (negative: no limit); false when it did not go.
    virtual bool send(std::span<const uint8_t> message, int timeoutMs) = 0;
    // Wakes a receive blocked on another thread.
    virtual void interrupt() = 0;
    // True once the other end has hung up, without waiting; messages it sent before may still wait to be received.
    virtual bool hungUp() = 0;
};

class LocalListener {
public:
    // Listens on `name`. Linux: bound under a staging name and renamed into place once it listens, so a client
    // never finds a socket that refuses it; the path is removed again when the listener goes. Null on failure,
    // with `error` saying why.
    static std::unique_ptr<LocalListener> listen(const std::string& name, std::string& error);
    virtual ~LocalListener() = default;
    // The next host that connects, waiting up to timeoutMs; null when none came.
    virtual std::unique_ptr<LocalLink> accept(int timeoutMs) = 0;
};

// How the command line spells a link: "unix" (unix:PATH) or "pipe" (pipe:NAME).
const char* localLinkScheme();
// The link's name as the system knows it, for lock keys: the absolute socket path, or \\.\pipe\NAME.
std::string localLinkAddress(const std::string& name);
// Which listener serves `name` now, for noticing a new one: the socket file's inode (Linux); 1 while a pipe of that
// name exists (Windows: a pipe has no identity a client can read without taking an instance). 0 when none serves.
unsigned long localLinkListenerId(const std::string& name);
// The spelling with its placeholder: "unix:PATH" or "pipe:NAME".
std::string localLinkSpelling();
// For --help: the spelling and what it reaches (qv7ctl), and where a listener serves (qv7-sim --listen NAME).
const char* localLinkHelp();
const char* localListenHelp();

}  // namespace qv7
