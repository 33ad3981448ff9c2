// The panel's folder on Linux: the executable's folder from /proc/self/exe, the XDG rules, the home folder.
#include "common/app_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace qv7 {
namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

}  // namespace

AppDirInputs platformAppDirInputs() {
    AppDirInputs in;
    in.overrideDir = env("QV7_CONFIG_DIR");
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) in.executableDir = exe.parent_path();
    in.writable = [](const std::filesystem::path& p) { return ::access(p.c_str(), W_OK) == 0; };
    in.xdgConfigHome = env("XDG_CONFIG_HOME");
    in.home = env("HOME");
    if (!in.home || in.home->empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) in.home = pw->pw_dir;
    }
    return in;
}

}  // namespace qv7
