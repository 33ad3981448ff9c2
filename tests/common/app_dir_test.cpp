// Where para.bin lives: the override, the executable's directory, the XDG fallback.
#include "common/app_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/path_text.h"
#include "environment.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

using test::TempDir;

// Order tested: a non-empty override, then the executable directory if it is writable, then an
// absolute XDG_CONFIG_HOME plus qv7-panel, then HOME/.config/qv7-panel, else an empty path.
TEST(AppDir, ChoosesByTheRules) {
    struct Case {
        const char* what;
        std::optional<std::string> override_;
        bool exeWritable;
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {.what = "override wins",
         .override_ = "/tmp/o",
         .exeWritable = true,
         .xdg = "/x",
         .home = "/h",
         .expected = "/tmp/o"},
        {.what = "empty override ignored",
         .override_ = "",
         .exeWritable = true,
         .xdg = "/x",
         .home = "/h",
         .expected = "/opt/tolka"},
        {.what = "writable executable directory",
         .override_ = std::nullopt,
         .exeWritable = true,
         .xdg = "/x",
         .home = "/h",
         .expected = "/opt/tolka"},
        {.what = "XDG when not writable",
         .override_ = std::nullopt,
         .exeWritable = false,
         .xdg = "/x",
         .home = "/h",
         .expected = "/x/qv7-panel"},
        {.what = "relative XDG ignored",
         .override_ = std::nullopt,
         .exeWritable = false,
         .xdg = "rel",
         .home = "/h",
         .expected = "/h/.config/qv7-panel"},
        {.what = "empty XDG ignored",
         .override_ = std::nullopt,
         .exeWritable = false,
         .xdg = "",
         .home = "/h",
         .expected = "/h/.config/qv7-panel"},
        {.what = "no XDG",
         .override_ = std::nullopt,
         .exeWritable = false,
         .xdg = std::nullopt,
         .home = "/h",
         .expected = "/h/.config/qv7-panel"},
        {.what = "nothing at all",
         .override_ = std::nullopt,
         .exeWritable = false,
         .xdg = std::nullopt,
         .home = std::nullopt,
         .expected = ""},
    };
    // "/x" is absolute on Linux only; Windows wants a drive, which the current folder's root gives.
    const auto rooted = [](const std::string& p) {
        // Empty and relative values are left as they are, so "rel" stays relative and "" stays
        // empty.
        if (p.empty() || p[0] != '/') return p;
        // Replaces the leading slash with the current directory's root: "/" on Linux gives "/x"
        // again, while a root such as "C:\" gives "C:\x".
        return pathToUtf8(std::filesystem::current_path().root_path()) + p.substr(1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppDirInputs in;
        in.overrideDir = c.override_ ? std::optional<std::string>(rooted(*c.override_)) : std::nullopt;
        in.executableDir = pathFromUtf8(rooted("/opt/tolka"));
        // Writability is fixed per case and does not depend on the path asked about.
        in.writable = [&](const std::filesystem::path&) { return c.exeWritable; };
        in.xdgConfigHome = c.xdg ? std::optional<std::string>(rooted(*c.xdg)) : std::nullopt;
        in.home = c.home ? std::optional<std::string>(rooted(*c.home)) : std::nullopt;
        // Expected values go through the same rooting, so the comparison holds on every platform.
        EXPECT_EQ(chooseAppDir(in), pathFromUtf8(rooted(c.expected)));
    }
}

// Windows: an installed program under Program Files may not write beside itself; the user's roaming folder takes
// its files, unless one is already beside the executable (a portable installation, or the original program's).
TEST(AppDir, WindowsFallsBackToTheRoamingFolderAndAnExistingFileBesideTheExecutableWins) {
    struct Case {
        const char* what;
        std::optional<std::string> override_;
        bool exeWritable;
        bool besideExists;
        std::string expected;
    };
    const Case cases[] = {
        {"writable executable folder", std::nullopt, true, false, "/opt/tolka/para.bin"},
        {"roaming folder when not writable", std::nullopt, false, false, "/roaming/qv7-panel/para.bin"},
        {"existing file beside the executable wins", std::nullopt, false, true, "/opt/tolka/para.bin"},
        {"override beats both", "/o", false, true, "/o/para.bin"},
    };
    // chooseAppFile returns the full file path. An existing file beside the executable is
    // preferred even over a writable roaming folder, and an override beats both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppDirInputs in;
        in.overrideDir = c.override_;
        in.executableDir = std::filesystem::path("/opt/tolka");
        in.writable = [&](const std::filesystem::path&) { return c.exeWritable; };
        in.roamingAppData = std::filesystem::path("/roaming");
        // Also checks that the only file looked for is para.bin in the executable directory.
        in.existsBesideExecutable = [&](const std::filesystem::path& file) {
            EXPECT_EQ(file, std::filesystem::path("/opt/tolka/para.bin"));
            return c.besideExists;
        };
        EXPECT_EQ(chooseAppFile(in, "para.bin"), std::filesystem::path(c.expected));
    }
}

// Sets an environment variable for one scope. On destruction it restores the earlier value, or
// removes the variable if there was none, so later tests see the environment unchanged.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        test::setEnv(name, value);
    }
    ~ScopedEnv() {
        if (old_) test::setEnv(name_, *old_);
        else test::unsetEnv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AppDir, OverrideDirectoryIsCreatedAndUsed) {
    TempDir dir;
    // Two levels that do not exist yet, so the test can see that the call creates them.
    const auto target = dir / "nested" / "cfg";
    ScopedEnv env("QV7_CONFIG_DIR", target.string());
    // With the override set, the file lands directly in that directory, and GetAppDirFile creates
    // the directory as well.
    EXPECT_EQ(GetAppDirFile("para.bin"), (target / "para.bin").string());
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST(AppDir, WithoutOverrideTheTestsOwnDirectoryIsUsed) {
    // An empty override counts as none, so the executable directory is expected.
    ScopedEnv env("QV7_CONFIG_DIR", "");
    const auto exeDir = platformAppDirInputs().executableDir;
    // The test binary's own directory must be known for the expectation below to mean anything.
    ASSERT_TRUE(exeDir);
    EXPECT_EQ(GetAppDirFile("TolkaPanel.ini"), (*exeDir / "TolkaPanel.ini").string());
}

}  // namespace
}  // namespace qv7
