// File names as UTF-8 text, both ways, without the Windows ANSI code page: std::filesystem::path's string
// constructor and string() read and write that code page on Windows, so a Chinese name would not survive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv7 {

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A file name to show to people: UTF-8, with the system's own separators (a Qt dialog's C:/x/y reads C:\x\y).
inline std::string displayPath(std::filesystem::path path) {
    path.make_preferred();
    return pathToUtf8(path);
}

}  // namespace qv7
