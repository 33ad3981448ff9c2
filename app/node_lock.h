// A device node's own lock, beside the user's lock file (app/device_lock.h). That file lives in the user's own
// folder: another user, or root without a runtime folder, looks in another one. The node itself is shared by every
// user's programs, so a lock on it keeps them all out.
#pragma once

#include <string>
#include <utility>

namespace qv7 {

struct DeviceHolder;

class NodeLock {
public:
    enum class Outcome {
        Held,  // this object holds the node's lock
        Busy,  // another program does; `holder` says who, as far as the system tells
        None,  // the node cannot be opened (absent, not ours to open) or the system has no such lock
    };

    NodeLock() = default;
    NodeLock(NodeLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    NodeLock& operator=(NodeLock&& other) noexcept {
        if (this != &other) {
            release();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;
    ~NodeLock() { release(); }

    // One attempt, never waiting, on a handle of its own, so the program's own openings of the node never meet it.
    Outcome tryTake(const std::string& node, DeviceHolder& holder);
    void release();

private:
    int fd_ = -1;
};

}  // namespace qv7
