// The XDG autostart entry behind autostart.h on Linux desktops: the program its Exec line names, and its text.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "panel/core/autostart.h"

namespace qv7::panel {

// The folders every desktop session's PATH holds, also one started by systemd's autostart generator, whose PATH is
// not the user's shell's: a panel installed there is started by its bare name at login.
inline const std::filesystem::path kSessionPathFolders[] = {"/usr/local/bin", "/usr/bin", "/bin"};

// The program the entry starts: `qv7-panel` when `running` is the qv7-panel of one of `sessionPath`'s folders
// (the package's /usr/bin/qv7-panel, a default `cmake --install`), so an upgrade or a move of the package keeps it
// working; otherwise `running`'s absolute path, quoted for Exec as the desktop entry rules say (a build folder,
// a portable copy, another prefix). Nothing when the path cannot stand in an Exec line (not UTF-8, a control
// character).
std::optional<std::string> autostartCommand(const std::filesystem::path& running,
                                            std::span<const std::filesystem::path> sessionPath = kSessionPathFolders);
// The entry's text: `COMMAND --minimized`, enabled.
std::string autostartEntry(const std::string& command = "qv7-panel");

}  // namespace qv7::panel
