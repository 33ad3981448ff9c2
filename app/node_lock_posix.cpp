// flock on the hidraw node itself; the holder is found through /proc/locks.
#include "app/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/device_lock.h"

namespace qv7 {

namespace {

// /proc/locks has a line per lock in the system; a bound keeps a system full of them from holding us up.
constexpr int kMaxLockLines = 100000;
constexpr std::size_t kMaxCommChars = 15;  // the kernel's own bound on a process name

// The process holding the flock on the file open at `fd`, as /proc/locks tells ("1: FLOCK  ADVISORY  WRITE 1234
// 00:05:567 0 EOF", device numbers in hex; waiters are marked "->" and hold nothing); 0 when it does not say.
long flockHolderPid(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return 0;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return 0;
    long found = 0;
    char line[256];
    for (int n = 0; n < kMaxLockLines && std::fgets(line, sizeof line, locks); ++n) {
        if (std::strstr(line, "->")) continue;
        char kind[16] = {};
        long pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &maj, &min, &ino) != 5) continue;
        if (std::strcmp(kind, "FLOCK") == 0 && maj == major(st.st_dev) && min == minor(st.st_dev) && ino == st.st_ino &&
            pid > 0) {
            found = pid;
            break;
        }
    }
    std::fclose(locks);
    return found;
}

// Another user's program is named as such: its name is that user's business, and our lock file is not its.
DeviceHolder nodeHolder(int fd) {
    DeviceHolder h{"another program", 0, {}};
    const long pid = flockHolderPid(fd);
    if (pid <= 0) return h;
    h.pid = pid;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(proc.c_str(), &st) != 0) return h;
    if (st.st_uid != geteuid()) {
        h.program = "another user's program";
        return h;
    }
    // One of ours that looks in another folder (another session's, or none).
    if (FILE* comm = std::fopen((proc + "/comm").c_str(), "re")) {
        char name[kMaxCommChars + 2] = {};
        if (std::fgets(name, sizeof name, comm)) {
            std::string text(name);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            bool printable = !text.empty();
            for (const char c : text) printable = printable && std::isprint(static_cast<unsigned char>(c));
            if (printable) h.program = text;
        }
        std::fclose(comm);
    }
    return h;
}

}  // namespace

NodeLock::Outcome NodeLock::tryTake(const std::string& node, DeviceHolder& holder) {
    release();
    fd_ = open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return Outcome::None;
    int rc;
    do rc = flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return Outcome::Held;
    const int e = errno;
    if (e == EWOULDBLOCK) holder = nodeHolder(fd_);
    release();
    return e == EWOULDBLOCK ? Outcome::Busy : Outcome::None;
}

void NodeLock::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace qv7
