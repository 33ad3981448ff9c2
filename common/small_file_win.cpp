// Bounded whole-file reads of the files the user keeps on Windows: only a disk file is read (a console, pipe
// or device name is NotRegular), and its size is checked on the opened handle.
#include "common/small_file.h"

#include <windows.h>

#include <utility>

namespace qv7 {

namespace {

bool missing(DWORD err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
           err == ERROR_DIRECTORY;
}

}  // namespace

SmallFile readSmallFile(const std::filesystem::path& path, std::size_t limit) {
    SmallFile out;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (missing(err)) return out;
        out.status = SmallFile::Status::Unreadable;
        out.error = static_cast<int>(err);
        return out;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        out.status = SmallFile::Status::Directory;
        return out;
    }
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        out.status = missing(err) ? SmallFile::Status::Missing : SmallFile::Status::Unreadable;
        out.error = missing(err) ? 0 : static_cast<int>(err);
        return out;
    }
    auto done = [&](SmallFile::Status s, DWORD err = 0) -> SmallFile {
        CloseHandle(h);
        out.status = s;
        out.error = static_cast<int>(err);
        if (s != SmallFile::Status::Ok) out.bytes = {};
        return std::move(out);
    };
    if (GetFileType(h) != FILE_TYPE_DISK) return done(SmallFile::Status::NotRegular);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return done(SmallFile::Status::Unreadable, GetLastError());
    out.size = static_cast<std::uint64_t>(size.QuadPart);
    if (out.size > limit) return done(SmallFile::Status::TooLarge);

    // One byte more than promised is asked for, so a file that grew is noticed rather than cut.
    out.bytes.resize(static_cast<std::size_t>(out.size) + 1);
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(h, out.bytes.data() + got, static_cast<DWORD>(out.bytes.size() - got), &n, nullptr))
            return done(SmallFile::Status::Unreadable, GetLastError());
        if (n == 0) break;
        got += n;
    }
    if (got != out.size) return done(got > limit ? SmallFile::Status::TooLarge : SmallFile::Status::Changed);
    out.bytes.resize(got);
    return done(SmallFile::Status::Ok);
}

}  // namespace qv7
