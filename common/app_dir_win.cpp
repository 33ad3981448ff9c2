// The panel's folder on Windows: beside the executable (GetModuleFileNameW), or, when a program under Program
// Files may not write there, the user's roaming application-data folder. Environment values are read as wide
// text, so a user name in Chinese survives.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "common/app_dir.h"
#include "common/wide_text.h"

namespace qv7 {
namespace {

std::optional<std::filesystem::path> executableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    const std::filesystem::path exe(buffer);
    if (!exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

std::optional<std::filesystem::path> roamingFolder() {
    PWSTR path = nullptr;
    std::optional<std::filesystem::path> out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        out = std::filesystem::path(path);
    CoTaskMemFree(path);
    return out;
}

std::optional<std::string> env(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return wideToUtf8(value);
}

// Writable means a file can be made there: Program Files refuses, and an access check on the folder's ACL would
// not see UAC's virtualisation.
bool canCreateFileIn(const std::filesystem::path& dir) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto probe =
            dir / (L".qv7-write-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt));
        const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

}  // namespace

AppDirInputs platformAppDirInputs() {
    AppDirInputs in;
    in.overrideDir = env(L"QV7_CONFIG_DIR");
    in.executableDir = executableFolder();
    in.writable = canCreateFileIn;
    in.roamingAppData = roamingFolder();
    in.existsBesideExecutable = [](const std::filesystem::path& file) {
        std::error_code ec;
        return std::filesystem::is_regular_file(file, ec);
    };
    return in;
}

}  // namespace qv7
