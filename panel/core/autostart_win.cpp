// Autostart on Windows as its users know it: a value under the current user's Run key, which Explorer starts at
// log-on and the Task Manager lists under start-up apps; no administrator rights are needed. A user who switched
// the entry off there (StartupApproved) sees the item unchecked; switching it on here clears that.
#include "panel/core/autostart.h"

#include <windows.h>

#include <string>
#include <vector>

#include "common/path_text.h"
#include "common/system_error.h"

namespace qv7::panel {

namespace {

constexpr std::wstring_view kUserRoot = L"HKEY_CURRENT_USER\\";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The start-up list's data: the first byte is even while the entry is on (2), odd once it is switched off (3).
constexpr BYTE kSwitchedOffBit = 1;

struct Value {
    std::wstring key;   // under HKEY_CURRENT_USER
    std::wstring name;  // the value's name
};

// Nothing for a place outside HKEY_CURRENT_USER or without a value name.
bool split(const std::filesystem::path& place, Value& out) {
    const std::wstring text = place.native();
    if (text.size() <= kUserRoot.size() || text.compare(0, kUserRoot.size(), kUserRoot) != 0) return false;
    const std::size_t slash = text.find_last_of(L'\\');
    if (slash < kUserRoot.size() || slash + 1 >= text.size()) return false;
    out.key = text.substr(kUserRoot.size(), slash - kUserRoot.size());
    out.name = text.substr(slash + 1);
    return !out.key.empty();
}

// Only the real Run key has a start-up list beside it.
bool switchedOffInTaskManager(const Value& v) {
    if (v.key != kRunKey) return false;
    BYTE data[64];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, v.name.c_str(), RRF_RT_REG_BINARY, nullptr, data, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return false;
    return (data[0] & kSwitchedOffBit) != 0;
}

std::string describe(const std::filesystem::path& place) { return pathToUtf8(place); }

}  // namespace

std::filesystem::path autostartPlace() {
    return std::filesystem::path(std::wstring(kUserRoot) + kRunKey + L"\\qv7-panel");
}

std::filesystem::path runningProgram() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool autostartEnabled(const std::filesystem::path& place) {
    Value v;
    if (!split(place, v)) return false;
    DWORD size = 0;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, v.key.c_str(), v.name.c_str(),
                                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, &size);
    // An empty text is two bytes, its terminator; it starts nothing.
    if (status != ERROR_SUCCESS || size <= sizeof(wchar_t)) return false;
    return !switchedOffInTaskManager(v);
}

FileResult setAutostart(const std::filesystem::path& place, bool on, const std::filesystem::path& running) {
    Value v;
    if (!split(place, v)) return {false, describe(place) + " is not a value under HKEY_CURRENT_USER"};
    if (!on) {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, v.key.c_str(), v.name.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return {false, platformError("cannot remove " + describe(place), static_cast<PlatformErrorCode>(status))};
        return {};
    }
    if (running.empty() || running.native().find(L'"') != std::wstring::npos)
        return {false, "the program's path cannot be written in an autostart entry: " + pathToUtf8(running)};
    // Quoted, so a folder with spaces ("Program Files") is not read as a program and its arguments.
    const std::wstring command = L"\"" + running.native() + L"\" --minimized";
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, v.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // One call replaces the value whole: Explorer never reads half of it.
        status = RegSetValueExW(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        return {false, platformError("cannot write " + describe(place), static_cast<PlatformErrorCode>(status))};
    if (v.key == kRunKey) RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, v.name.c_str());
    return {};
}

}  // namespace qv7::panel
