// File names in Chinese, given as UTF-8 the way the command line and the settings hand them over: every file
// function reaches the file of that name, never one spelt through the Windows ANSI code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/ini_file.h"
#include "common/path_text.h"
#include "common/small_file.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

// The names in the folder, as UTF-8.
std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(pathToUtf8(entry.path().filename()));
    return names;
}

TEST(Utf8Path, TextAndPathConvertWithoutTheAnsiCodePage) {
    const std::string name = "原声.txt";
    const auto path = pathFromUtf8(name);
    // Six characters: a path spelt through code page 1252 or 936 from these UTF-8 bytes would have more or fewer.
    EXPECT_EQ(path.u16string(), u"原声.txt");
    EXPECT_EQ(pathToUtf8(path), name);
}

TEST(Utf8Path, TheSettingsFileInAChineseFolderIsWrittenAndReadUnderItsName) {
    test::TempDir dir;
    const auto folder = dir.path() / pathFromUtf8("设置 原声");
    std::filesystem::create_directory(folder);
    const std::string ini = pathToUtf8(folder / "TolkaPanel.ini");

    ASSERT_TRUE(WriteIniString(ini, "Panel", "LastCheck", "2026-12-11"));
    EXPECT_EQ(ReadIniString(ini, "Panel", "LastCheck", ""), "2026-12-11");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"TolkaPanel.ini"});
}

TEST(Utf8Path, ReplacingReadingAndKeepingAChineseFileStayWithThatName) {
    test::TempDir dir;
    const auto file = dir.path() / pathFromUtf8("效果 原声.bin");
    const std::vector<uint8_t> first = {1, 2, 3}, second = {4, 5};

    ASSERT_TRUE(writeFileAtomically(file, first));
    ASSERT_TRUE(writeFileAtomically(file, second));
    const SmallFile read = readSmallFile(file, 100);
    ASSERT_EQ(read.status, SmallFile::Status::Ok);
    EXPECT_EQ(read.bytes, second);

    const KeptCopy kept = keepCopyBeside(file, ".旧");
    ASSERT_TRUE(kept.result) << kept.result.error;
    EXPECT_EQ(pathToUtf8(kept.path.filename()), "效果 原声.bin.旧");
    EXPECT_EQ(readSmallFile(kept.path, 100).bytes, second);
    EXPECT_EQ(removeStaleTemporaryFiles(file), 0u);

    auto names = namesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"效果 原声.bin", "效果 原声.bin.旧"}));
}

}  // namespace
}  // namespace qv7
