// The runtime folder on Windows: qv7-panel in the user's own temporary folder (GetTempPathW, under the profile,
// which other users cannot read), created if missing. Named pipes have no folder; their names are global, so
// whoever names one puts the user in it.
#include "app/runtime_dir.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "common/path_text.h"
#include "common/system_error.h"

namespace qv7 {

std::string privateRuntimeDir(std::string& why) {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) {
        why = platformError("no temporary folder", GetLastError());
        return {};
    }
    const std::filesystem::path dir = std::filesystem::path(std::wstring(buffer, n)) / L"qv7-panel";
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = platformError(pathToUtf8(dir), GetLastError());
        return {};
    }
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        why = pathToUtf8(dir) + " is not a folder of this user's alone";
        return {};
    }
    return pathToUtf8(dir);
}

}  // namespace qv7
