// An advisory lock on a small file that also says who holds it: the device lock's and the panel's single
// instance's building block. The lock goes with the holder's handle, so a program that dies, even killed, leaves
// it free; the file itself stays (removing it would race with the next taker).
#pragma once

#include <cstdint>
#include <string>

namespace qv7 {

class LockFile {
public:
    enum class Outcome {
        Locked,  // this object holds the lock
        Busy,    // another holder has it; `text` is what it wrote
        Failed,  // the file cannot be opened or locked; `error` says why
    };

    LockFile() = default;
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();  // lets go

    // Opens or creates `path` (UTF-8; readable by this user only where the system allows saying so) and takes its
    // lock without waiting. When Busy, `text` gets at most `limit` bytes of the holder's text.
    static Outcome tryLock(const std::string& path, LockFile& lock, std::string& text, std::size_t limit,
                           std::string& error);

    bool locked() const;
    // Replaces the file's text while locked; others may read it at any time.
    bool writeText(const std::string& text);
    void release();

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a Windows HANDLE
};

}  // namespace qv7
