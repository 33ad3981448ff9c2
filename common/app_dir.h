// Where the panel keeps its own files (para.bin, TolkaPanel.ini).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv7 {

// The facts the choice depends on, so the rule can be tested without touching the real system. Each platform
// (app_dir_posix.cpp, app_dir_win.cpp) fills in what it has.
struct AppDirInputs {
    std::optional<std::string> overrideDir;  // QV7_CONFIG_DIR
    std::optional<std::filesystem::path> executableDir;
    std::function<bool(const std::filesystem::path&)> writable;
    std::optional<std::string> xdgConfigHome;  // XDG_CONFIG_HOME (Linux)
    std::optional<std::string> home;           // HOME (Linux)
    // Windows: the user's roaming application-data folder (FOLDERID_RoamingAppData).
    std::optional<std::filesystem::path> roamingAppData;
    // Windows: a file already beside the executable is used even when a program under Program Files may not
    // write there, so a portable installation's para.bin is never passed over. Tells whether that file exists.
    std::function<bool(const std::filesystem::path&)> existsBesideExecutable;
};

// QV7_CONFIG_DIR when set and non-empty; else the executable's directory when writable (portable
// use, as on the original platform); else, on Windows, ROAMING\qv7-panel; else $XDG_CONFIG_HOME/qv7-panel,
// where a relative or empty XDG_CONFIG_HOME counts as unset and falls back to $HOME/.config. Empty when nothing
// applies.
std::filesystem::path chooseAppDir(const AppDirInputs& in);

// Where `name` lives: beside the executable when it is there already and the platform says so
// (existsBesideExecutable), otherwise in chooseAppDir().
std::filesystem::path chooseAppFile(const AppDirInputs& in, std::string_view name);

// This process's facts (app_dir_posix.cpp, app_dir_win.cpp).
AppDirInputs platformAppDirInputs();

// The directory for this process, created when needed.
std::filesystem::path appDir();

// The full path of `name` for this process, in UTF-8, e.g. GetAppDirFile("para.bin"); its folder is created
// when needed.
std::string GetAppDirFile(std::string_view name);

}  // namespace qv7
