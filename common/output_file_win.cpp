// Output files on Windows: a regular file (or one not there yet) is replaced atomically; a directory or a device
// name is refused rather than replaced. Windows has no /dev/stdout: a command's own output goes through "-".
#include "common/output_file.h"

#include <string>

#include "common/path_text.h"

namespace qv7 {
namespace {

namespace fs = std::filesystem;

OutputFileResult failed(std::string error) {
    OutputFileResult r;
    r.ok = false;
    r.error = std::move(error);
    return r;
}

}  // namespace

OutputFileResult writeOutputFile(const fs::path& path, std::span<const uint8_t> bytes) {
    if (!regularFileTarget(path)) {
        std::error_code ec;
        const bool directory = fs::is_directory(path, ec);
        return failed("not writing " + pathToUtf8(path) + ": it is " + (directory ? "a directory" : "not a file") +
                      "; name a regular file or '-' for standard output");
    }
    OutputFileResult r;
    static_cast<FileResult&>(r) = writeFileAtomically(path, bytes);
    return r;
}

std::optional<fs::path> regularFileTarget(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) return path;
    if (ec || !fs::is_regular_file(st)) return std::nullopt;
    return path;
}

}  // namespace qv7
