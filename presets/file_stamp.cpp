/*
 * Captures a file's state at one moment: its bytes when a bounded read succeeds, otherwise its
 * read status plus whatever size, device, inode and modification time the system reports.
 * stampOfContents makes an Ok stamp from bytes already held.
 */
#include "presets/file_stamp.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <system_error>
#include <utility>

namespace qv7 {

FileStamp stampFile(const std::filesystem::path& path, std::size_t limit) {
    SmallFile file = readSmallFile(path, limit);
    FileStamp s;
    s.status = file.status;
    if (file.status == SmallFile::Status::Ok) {
        s.bytes = std::move(file.bytes);
        return s;
    }
    // A missing file has nothing to stat, so its stamp holds the status alone.
    if (file.status == SmallFile::Status::Missing) return s;
        // Contents that were not read are told apart by the file's identity, size and time instead.
#ifdef _WIN32
    // No inode to compare: size and time alone.
    std::error_code ec;
    // Each call clears ec when it succeeds, so a failed size query still lets the time be
    // recorded.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) s.size = static_cast<std::uint64_t>(size);
    const auto time = std::filesystem::last_write_time(path, ec);
    if (!ec) s.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        s.size = static_cast<std::uint64_t>(st.st_size);
        s.device = static_cast<std::uint64_t>(st.st_dev);
        s.inode = static_cast<std::uint64_t>(st.st_ino);
        // Seconds and nanoseconds are combined into one count: 2 s and 500 ns give 2,000,000,500.
        s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
#endif
    return s;
}

FileStamp stampOfContents(std::vector<uint8_t> bytes) {
    FileStamp s;
    s.status = SmallFile::Status::Ok;
    s.bytes = std::move(bytes);
    return s;
}

}  // namespace qv7
