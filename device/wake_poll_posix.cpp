// eventfd wake-up and the poll over a device descriptor and it.
#include "device/wake_poll_posix.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qv7 {

// The counter starts at zero and never blocks, so a wake signalled before anyone waits is kept
// until waitReadable consumes it.
int makeWakeFd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signalWake(int wakeFd) {
    const uint64_t one = 1;
    // Each signal adds one to the counter, so several wakes before a wait add up and are cleared
    // by the single read in waitReadable.
    [[maybe_unused]] auto r = ::write(wakeFd, &one, sizeof one);
}

std::optional<ReadStatus> waitReadable(int fd, int wakeFd, int timeoutMs, short& revents) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int n;
    do {
        n = ::poll(p, 2, timeoutMs < 0 ? -1 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    // Copied even on timeout or failure, so the caller always sees the device's state from this
    // poll.
    revents = p[0].revents;
    if (n < 0) return ReadStatus::Gone;
    if (n == 0) return ReadStatus::Timeout;
    // The wake is checked before the device, so an interrupt wins even when a report is also
    // waiting.
    if (p[1].revents & POLLIN) {
        uint64_t v;
        [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
        return ReadStatus::Interrupted;
    }
    return std::nullopt;
}

}  // namespace qv7
