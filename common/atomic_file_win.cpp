// Atomic replacement on Windows: a locked temporary file beside the target, FlushFileBuffers, then
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). The temporary file's byte-range lock tells a
// live save from a dead one's leftover, as on Linux. Permissions are the folder's (inherited ACLs).
#include "common/atomic_file.h"

#include <windows.h>

#include <array>
#include <random>

#include "common/path_text.h"
#include "common/system_error.h"

namespace qv7 {

namespace {

constexpr std::size_t kTemporarySuffixLength = 6;

FileResult failure(const char* what, const std::filesystem::path& p, DWORD err) {
    return {false, platformError(std::string(what) + " " + pathToUtf8(p), err)};
}

std::filesystem::path directoryOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool isTemporaryNameOf(const std::wstring& name, const std::wstring& target) {
    if (name.size() != target.size() + 2 + kTemporarySuffixLength) return false;
    if (name[0] != L'.' || name.compare(1, target.size(), target) != 0 || name[target.size() + 1] != L'.') return false;
    for (std::size_t i = target.size() + 2; i < name.size(); ++i) {
        const wchar_t c = name[i];
        if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
    }
    return true;
}

// The whole file, exclusively and without waiting.
bool lockWhole(HANDLE h) {
    OVERLAPPED at{};
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

// A new temporary file beside `path`, locked; renaming and deleting it stay allowed (FILE_SHARE_DELETE) so the
// rename can happen while the lock is held.
HANDLE createLockedTemporary(const std::filesystem::path& path, std::filesystem::path& tmp) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L"." + path.filename().wstring() + L".";
        for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) name += static_cast<wchar_t>(kLetters[letter(pick)]);
        tmp = directoryOf(path) / name;
        const HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return h;
        }
        // Where locks are not supported the save goes on unlocked; the clean-up then may take the file.
        (void)lockWhole(h);
        return h;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool deleteByHandle(HANDLE h) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
}

bool writeAll(HANDLE h, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr)) return false;
        if (wrote == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += wrote;
    }
    return true;
}

}  // namespace

FileResult writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::filesystem::path tmp;
    const HANDLE h = createLockedTemporary(path, tmp);
    if (h == INVALID_HANDLE_VALUE)
        return failure("cannot create a temporary file in", directoryOf(path), GetLastError());
    auto fail = [&](const char* what) {
        const DWORD err = GetLastError();
        deleteByHandle(h);
        CloseHandle(h);
        return failure(what, tmp, err);
    };
    if (!writeAll(h, bytes)) return fail("cannot write");
    if (!FlushFileBuffers(h)) return fail("cannot flush");
    // Renamed while still locked, so the clean-up never sees a finished temporary file as a leftover. Another
    // program's brief look at either file (a clean-up testing the lock, a virus scanner) refuses the rename with
    // access denied while its handle is open: tried again for up to a second before it counts as a failure.
    bool moved = false;
    DWORD err = 0;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
        moved = MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (moved) break;
        err = GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    if (!moved) {
        deleteByHandle(h);
        CloseHandle(h);
        return failure("cannot replace", path, err);
    }
    CloseHandle(h);
    return {};
}

std::size_t removeStaleTemporaryFiles(const std::filesystem::path& path) {
    const std::wstring target = path.filename().wstring();
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(directoryOf(path), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto candidate = it->path();
        if (!isTemporaryNameOf(candidate.filename().wstring(), target)) continue;
        // Not through a link: only a regular file of that name goes.
        const HANDLE h = CreateFileW(candidate.c_str(), GENERIC_READ | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        // A lock that cannot be taken belongs to a save still running: the file stays.
        if (GetFileInformationByHandle(h, &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && lockWhole(h) &&
            deleteByHandle(h))
            ++removed;
        CloseHandle(h);
    }
    return removed;
}

KeptCopy keepCopyBeside(const std::filesystem::path& path, std::string_view suffix) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};  // nothing there, nothing to lose
        return {failure("cannot look at", path, err), {}};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {{false, "cannot copy " + pathToUtf8(path) + ": not a regular file"}, {}};
    constexpr int kNames = 100;
    for (int n = 1; n <= kNames; ++n) {
        std::filesystem::path kept = path;
        kept += pathFromUtf8(std::string(suffix) + (n > 1 ? "-" + std::to_string(n) : ""));
        if (CreateHardLinkW(kept.c_str(), path.c_str(), nullptr)) return {{}, kept};
        DWORD err = GetLastError();
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) continue;
        if (err == ERROR_FILE_NOT_FOUND) return {};
        // FAT and network shares have no hard links: a copy, never over an existing file.
        if (CopyFileW(path.c_str(), kept.c_str(), TRUE)) {
            const HANDLE h = CreateFileW(kept.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                FlushFileBuffers(h);
                CloseHandle(h);
            }
            return {{}, kept};
        }
        err = GetLastError();
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) continue;
        return {failure("cannot create", kept, err), {}};
    }
    return {{false, "no free name for a copy of " + pathToUtf8(path) + std::string(suffix)}, {}};
}

}  // namespace qv7
