// A scratch folder of its own for each test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qv7::test {

class TempDir {
public:
    // A new folder under the system's temporary folder, by the same rule as mkdtemp (which Windows lacks): a
    // random name, taken only if create_directory made it, so two tests never share one.
    TempDir() {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device seed;
        std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed());
        constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = "qv7-test-";
            for (int i = 0; i < 6; ++i) name += kLetters[random() % kLetters.size()];
            std::error_code ec;
            if (std::filesystem::create_directory(base / name, ec)) {
                path_ = base / name;
                return;
            }
            if (ec) throw std::runtime_error("cannot make a folder in " + base.string() + ": " + ec.message());
        }
        throw std::runtime_error("no free folder name in " + base.string());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace qv7::test
