// LockFileEx on a byte far beyond the text: Windows locks are mandatory for the bytes they cover, so locking the
// text itself would keep others from reading who holds it. The file is opened for every kind of sharing; only
// the lock decides.
#include "common/lock_file.h"

#include <windows.h>

#include <utility>

#include "common/path_text.h"
#include "common/system_error.h"

namespace qv7 {

namespace {

// Offset 2^62: no text ever reaches it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

OVERLAPPED at(DWORD offsetHigh) {
    OVERLAPPED o{};
    o.OffsetHigh = offsetHigh;
    return o;
}

}  // namespace

LockFile::LockFile(LockFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

LockFile::~LockFile() { release(); }

bool LockFile::locked() const { return handle_ != -1; }

void LockFile::release() {
    // Closing the handle drops the lock.
    if (handle_ != -1) CloseHandle(asHandle(handle_));
    handle_ = -1;
}

LockFile::Outcome LockFile::tryLock(const std::string& path, LockFile& lock, std::string& text, std::size_t limit,
                                    std::string& error) {
    lock.release();
    const auto name = pathFromUtf8(path);
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = platformError(path, GetLastError());
        return Outcome::Failed;
    }
    OVERLAPPED where = at(kLockOffsetHigh);
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const DWORD err = GetLastError();
        Outcome outcome = Outcome::Failed;
        if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
            outcome = Outcome::Busy;
            text.assign(limit, '\0');
            DWORD n = 0;
            OVERLAPPED start = at(0);
            if (!ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &n, &start)) n = 0;
            text.resize(n);
        } else {
            error = platformError(path, err);
        }
        CloseHandle(h);
        return outcome;
    }
    lock.handle_ = reinterpret_cast<std::intptr_t>(h);
    return Outcome::Locked;
}

bool LockFile::writeText(const std::string& text) {
    if (handle_ == -1) return false;
    const HANDLE h = asHandle(handle_);
    LARGE_INTEGER zero{};
    DWORD wrote = 0;
    OVERLAPPED start = at(0);
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h) &&
           WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, &start) && wrote == text.size();
}

}  // namespace qv7
