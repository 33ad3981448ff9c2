// para.bin byte for byte: records, length rules, skipped records and crash-safe replacement.
#include "params/preset_file.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <random>

#include "files.h"
#include "hex.h"
#include "preset_records.h"
#include "temp_dir.h"

namespace qv7 {
namespace {

using test::Bytes;
using test::FileSizeLimit;
using test::TempDir;

PresetEntry entryOf(const Bytes& set, std::string_view name) {
    ParameterSet::Bytes b{};
    std::copy(set.begin(), set.end(), b.begin());
    return PresetEntry::make(ParameterSet::fromBytes(b), name);
}

// makeUserPresetRecord must rebuild the hand-made fixture exactly, byte for byte. That covers the
// header, the GBK name, the 30 parameter bytes and the checksum, so any change to the record
// layout shows up here first.
TEST(PresetFile, ThreeLetterRecordMatchesTheHandMadeFixture) {
    const auto r = makeUserPresetRecord(entryOf(test::singingDefault(), "abc"));
    EXPECT_EQ(Bytes(r.begin(), r.end()), test::abcRecordFixture());
}

// With only the two header bytes set and everything else zero, the checksum is 0x1E + 0x0A = 30 +
// 10 = 40 = 0x28. So the header bytes count towards the checksum.
TEST(PresetFile, EmptyRecordChecksumIs0x28) {
    UserPresetRecord r{};
    r[0] = 0x1E;
    r[1] = 0x0A;
    EXPECT_EQ(RecordChecksum(r), 0x28);
}

TEST(PresetFile, ReadsTheFixtureBack) {
    // The fixture goes in as a fixed-extent span of 100 bytes, the size of one record.
    const auto e = parseUserPresetRecord(std::span<const uint8_t, 100>(test::abcRecordFixture().data(), 100));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nameBytes(), "abc");
    const auto b = e->set.bytes();
    EXPECT_EQ(Bytes(b.begin(), b.end()), test::singingDefault());
}

// n valid records named "u0", "u1", ...
Bytes validRecords(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = test::handRecord(test::singingDefault(), "u" + std::to_string(i));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

TEST(PresetFile, LengthRulesDecideWhetherAnythingLoads) {
    struct Case {
        const char* what;
        Bytes file;
        std::size_t loaded;
    };
    // This is a whole multiple of 100 bytes, yet one record over the 138-record limit. The limit
    // alone must refuse it.
    Bytes oversized = validRecords(139);  // 13,900 bytes
    Bytes odd = validRecords(2);
    // The length is cut to two whole records and half of a third. Because 250 is not a multiple of
    // 100, not even the two whole records load.
    odd.resize(250);
    const Case cases[] = {
        {"empty", {}, 0},
        {"250 bytes", odd, 0},
        {"13,900 bytes", oversized, 0},
        {"13,800 bytes", validRecords(138), 138},
        {"one record", validRecords(1), 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The in-memory decoder and the file reader must apply the same length rules to the same
        // bytes.
        EXPECT_EQ(decodeUserPresets(c.file).size(), c.loaded);
        test::writeFile(dir / "para.bin", c.file);
        EXPECT_EQ(readUserPresetFile(dir / "para.bin").size(), c.loaded);
    }
    // A missing path and a directory both give an empty list rather than an error.
    EXPECT_TRUE(readUserPresetFile(dir / "missing.bin").empty());
    EXPECT_TRUE(readUserPresetFile(dir.path()).empty());  // a directory is not a file
}

TEST(PresetFile, BadSecondRecordIsSkipped) {
    struct Case {
        const char* what;
        Bytes second;
    };
    const Case cases[] = {
        {"checksum", test::handRecord(test::singingDefault(), "two", 1)},
        {"parameter count byte",
         [] {
             auto r = test::handRecord(test::singingDefault(), "two");
             // The parameter count drops from 0x1E to 0x19, that is by 5. Taking the same 5 off
             // the checksum byte keeps the sum right, so only the header check can reject this
             // record.
             r[0] = 0x19;
             r[99] = static_cast<uint8_t>(r[99] - 5);  // checksum still right
             return r;
         }()},
        {"name length byte",
         [] {
             auto r = test::handRecord(test::singingDefault(), "two");
             // The header byte rises by 10 (0x0A to 0x14), and the checksum byte rises by the same
             // 10. The checksum still matches, so the header check alone must catch it.
             r[1] = 0x14;
             r[99] = static_cast<uint8_t>(r[99] + 10);
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = test::cat({test::handRecord(test::singingDefault(), "one"), c.second,
                                      test::handRecord(test::singingDefault(), "three")});
        // Decoding goes on at the next 100-byte boundary after a bad record, so "three" still
        // loads behind the skipped one.
        const auto entries = decodeUserPresets(file);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].nameBytes(), "one");
        EXPECT_EQ(entries[1].nameBytes(), "three");
    }
}

TEST(PresetFile, ValuesAreNotValidatedOnLoad) {
    // Every parameter byte is 0xFF, well outside any field's range. Loading keeps it as it is;
    // range checks are left to other paths.
    Bytes set(30, 0xFF);
    const auto entries = decodeUserPresets(test::handRecord(set, "x"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].set.liveVol, 0xFF);
}

TEST(PresetFile, AtomicWriteReplacesContentsAndKeepsTheMode) {
    TempDir dir;
    const auto path = dir / "para.bin";
    test::writeFile(path, validRecords(3));
#ifndef _WIN32  // a Windows file has no POSIX mode to keep
    ::chmod(path.c_str(), 0640);
#endif
    const Bytes next = validRecords(1);
    // The write is called a second time only to stream its error text when the assertion fails.
    ASSERT_TRUE(writeFileAtomically(path, next)) << writeFileAtomically(path, next).error;
    EXPECT_EQ(test::readFile(path), next);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
    // Only para.bin may remain in the directory; the temporary file used for the replacement must
    // be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
}

TEST(PresetFile, FailedCreateNamesThePathAndCreatesNothing) {
    TempDir dir;
    const auto r = writeFileAtomically(dir / "no-such-dir" / "para.bin", validRecords(1));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("no-such-dir"), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-dir"));
}

TEST(PresetFile, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    // The limit is applied only inside the inner scope that follows. 150 bytes lets the writer get
    // past one 100-byte record but not all 300 bytes of three records, so the write fails part
    // way.
    QV7_NEEDS_FILE_SIZE_LIMIT();
    TempDir dir;
    const auto path = dir / "para.bin";
    const Bytes old = validRecords(1);
    test::writeFile(path, old);
    FileResult r;
    {
        FileSizeLimit limit(150);
        r = writeFileAtomically(path, validRecords(3));
    }
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
    EXPECT_EQ(test::readFile(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A child saves two versions in turn until it is killed at a random moment; whatever instant the
// kill lands on, the file must be one complete version, never a mixture, a truncation or empty.
TEST(PresetFile, KillDuringSaveNeverLeavesATornFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux-only: the saver killed mid-write is a forked child; Windows has no fork";
#else
    TempDir dir;
    const auto path = dir / "para.bin";
    const Bytes a = validRecords(1);
    // The two versions are 100 and 13,800 bytes, so a torn mixture or a truncation shows in the
    // length alone.
    const Bytes b = validRecords(138);
    ASSERT_TRUE(writeFileAtomically(path, a));
    // A fixed seed makes the kill delays, 0 to 4 ms, the same on every run, so a failing round can
    // be repeated.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop; only the SIGKILL below ends it.
        if (child == 0) {
            for (;;) {
                writeFileAtomically(path, b);
                writeFileAtomically(path, a);
            }
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ::kill(child, SIGKILL);
        // Waiting for the child ensures it is gone before the file is read, so no write can still
        // be in flight.
        int status = 0;
        ::waitpid(child, &status, 0);
        const auto now = test::readFile(path);
        ASSERT_TRUE(now) << "round " << round;
        ASSERT_TRUE(*now == a || *now == b) << "round " << round << ": " << now->size() << " bytes";
    }
#endif
}

}  // namespace
}  // namespace qv7
