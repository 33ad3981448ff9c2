// flock on a 0600 file, never through a symbolic link; the text is read and written at offset 0.
#include "common/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/system_error.h"

namespace qv7 {

// Leaves -1 behind, so the moved-from object's destructor closes nothing and the lock stays here.
LockFile::LockFile(LockFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

LockFile::~LockFile() { release(); }

bool LockFile::locked() const { return handle_ >= 0; }

void LockFile::release() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

LockFile::Outcome LockFile::tryLock(const std::string& path, LockFile& lock, std::string& text, std::size_t limit,
                                    std::string& error) {
    // Dropped first, so on Busy or Failed this object holds no lock.
    lock.release();
    // O_NOFOLLOW fails the open when path is a symbolic link; 0600 applies only to a new file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + ": " + platformErrorText(lastPlatformError());
        return Outcome::Failed;
    }
    int rc;
    // Retried when a signal interrupts it; LOCK_NB never waits for the holder.
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        Outcome outcome = Outcome::Failed;
        // Only EWOULDBLOCK means another holder; its text is read at offset 0.
        if (e == EWOULDBLOCK) {
            outcome = Outcome::Busy;
            text.assign(limit, '\0');
            const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
            // A failed read or an empty file leaves text empty; longer text is cut at limit bytes.
            text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        } else {
            error = path + ": " + platformErrorText(static_cast<PlatformErrorCode>(e));
        }
        ::close(fd);
        return outcome;
    }
    // Kept open: the lock lasts until release closes it.
    lock.handle_ = fd;
    return Outcome::Locked;
}

bool LockFile::writeText(const std::string& text) {
    if (handle_ < 0) return false;
    const int fd = static_cast<int>(handle_);
    // A reader that comes between the truncate and the write sees an unnamed holder.
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace qv7
