// Whole files in and out, and a writer's view of a full disk.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "hex.h"

namespace qv7::test {

inline std::optional<Bytes> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

#ifdef _WIN32
// Windows has no per-process cap on the size of files written (RLIMIT_FSIZE), the means by which a test makes the
// disk look full; such tests begin with QV7_NEEDS_FILE_SIZE_LIMIT() and are skipped there.
class FileSizeLimit {
public:
    static constexpr bool available() { return false; }
    explicit FileSizeLimit(unsigned long long) {}
};
#else
// Makes writes beyond `bytes` fail with EFBIG (a full disk as far as the writer can tell).
class FileSizeLimit {
public:
    static constexpr bool available() { return true; }
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t old_{};
};
#endif

// First in a test that fakes a full disk with FileSizeLimit (for a gtest test body).
#define QV7_NEEDS_FILE_SIZE_LIMIT()               \
    if (!::qv7::test::FileSizeLimit::available()) \
    GTEST_SKIP() << "Linux-only: the full disk is faked with RLIMIT_FSIZE, which Windows has no counterpart of"

}  // namespace qv7::test
