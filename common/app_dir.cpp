// The rule for the panel's file folder; the facts come from the platform's file.
#include "common/app_dir.h"

#include <cstdlib>
#include <system_error>

#include "common/path_text.h"

namespace qv7 {

// A rule is taken only when its input is present and non-empty, and the executable-folder rule
// also needs the writable callback; e.g. with only HOME=/home/a set, the result is
// /home/a/.config/qv7-panel.
std::filesystem::path chooseAppDir(const AppDirInputs& in) {
    if (in.overrideDir && !in.overrideDir->empty()) return pathFromUtf8(*in.overrideDir);
    if (in.executableDir && in.writable && in.writable(*in.executableDir)) return *in.executableDir;
    if (in.roamingAppData && !in.roamingAppData->empty()) return *in.roamingAppData / "qv7-panel";
    if (in.xdgConfigHome && !in.xdgConfigHome->empty() && pathFromUtf8(*in.xdgConfigHome).is_absolute())
        return pathFromUtf8(*in.xdgConfigHome) / "qv7-panel";
    if (in.home && !in.home->empty()) return pathFromUtf8(*in.home) / ".config" / "qv7-panel";
    return {};
}

// An override skips the beside-executable check, so QV7_CONFIG_DIR wins over an existing file;
// when no folder is chosen, the bare name is returned and resolves against the working directory.
std::filesystem::path chooseAppFile(const AppDirInputs& in, std::string_view name) {
    const bool overridden = in.overrideDir && !in.overrideDir->empty();
    if (!overridden && in.executableDir && in.existsBesideExecutable) {
        auto beside = *in.executableDir / pathFromUtf8(name);
        if (in.existsBesideExecutable(beside)) return beside;
    }
    const auto dir = chooseAppDir(in);
    return dir.empty() ? pathFromUtf8(name) : dir / pathFromUtf8(name);
}

std::filesystem::path appDir() {
    auto dir = chooseAppDir(platformAppDirInputs());
    std::error_code ec;
    // A failure shows up later, when the file in it cannot be written.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string GetAppDirFile(std::string_view name) {
    const auto file = chooseAppFile(platformAppDirInputs(), name);
    std::error_code ec;
    // A bare name has no parent path, so nothing is created; a failure here is ignored.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return pathToUtf8(file);
}

}  // namespace qv7
