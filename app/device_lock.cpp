#include "app/device_lock.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/runtime_dir.h"
#include "common/path_text.h"
#include "device/local_link.h"

namespace qv7 {

namespace {

// Longer keys are cut, with a hash of the whole key kept so distinct devices keep distinct files.
constexpr std::size_t kMaxNameChars = 120;
constexpr std::size_t kMaxHolderText = 1024;

std::string fileNameFor(const std::string& key) {
    std::string name;
    for (const char c : key) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name.size() > kMaxNameChars) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(h));
        name = name.substr(name.size() - kMaxNameChars) + tail;
    }
    return "qv7-tolka-" + name + ".lock";
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(pathFromUtf8(path), ec), ec);
    return ec ? path : pathToUtf8(p);
}

}  // namespace

std::string deviceLockKey(const std::string& hidPath) { return hidPath.empty() ? "" : absolute(hidPath); }

std::string socketLockKey(const std::string& socketPath) {
    return socketPath.empty() ? "" : std::string(localLinkScheme()) + ":" + localLinkAddress(socketPath);
}

std::string holderText(const DeviceHolder& holder) {
    return "program " + holder.program + "\npid " + std::to_string(holder.pid) + "\nhandover " + holder.handover + "\n";
}

DeviceHolder parseHolder(const std::string& text) {
    DeviceHolder h;
    std::size_t at = 0;
    while (at < text.size() && at < kMaxHolderText) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line still being written counts for nothing
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "program") h.program = value;
        else if (key == "handover") h.handover = value;
        else if (key == "pid") {
            long pid = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), pid);
            if (r.ec == std::errc() && r.ptr == value.data() + value.size() && pid > 0) h.pid = pid;
        }
    }
    return h;
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept { *this = std::move(other); }

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release();
        status_ = other.status_;
        file_ = std::move(other.file_);
        node_ = std::move(other.node_);
        holder_ = std::move(other.holder_);
        detail_ = std::move(other.detail_);
        other.status_ = Status::NoPlace;
    }
    return *this;
}

DeviceLock::~DeviceLock() { release(); }

void DeviceLock::release() {
    file_.release();
    node_.release();
    if (status_ == Status::Held) status_ = Status::NoPlace;
}

DeviceLock DeviceLock::tryTake(const std::string& key, const DeviceHolder& me) {
    DeviceLock lock;
    if (key.empty()) {
        lock.status_ = Status::Held;
        return lock;
    }
    // The user's own lock first: it is the one that names the panel to hand commands to.
    const std::string dir = privateRuntimeDir(lock.detail_);
    if (!dir.empty()) {
        const std::string path = dir + "/" + fileNameFor(key);
        std::string text;
        switch (LockFile::tryLock(path, lock.file_, text, kMaxHolderText, lock.detail_)) {
        case LockFile::Outcome::Failed:
            break;
        case LockFile::Outcome::Busy:
            lock.status_ = Status::Busy;
            lock.holder_ = parseHolder(text);
            return lock;
        case LockFile::Outcome::Locked:
            break;
        }
    }
    // A device on the local link has no node to lock: its server decides whom it serves.
    if (key.rfind(std::string(localLinkScheme()) + ":", 0) != 0) {
        DeviceHolder other;
        if (lock.node_.tryTake(key, other) == NodeLock::Outcome::Busy) {
            lock.release();
            lock.status_ = Status::Busy;
            lock.holder_ = other;
            return lock;
        }
    }
    if (!lock.file_.locked()) return lock;  // NoPlace: without the user's rule, though the node may be locked
    // The lock holds whether or not the text is written; only others learn less about its holder.
    (void)lock.file_.writeText(holderText(me));
    lock.status_ = Status::Held;
    lock.holder_ = me;
    return lock;
}

}  // namespace qv7
