// GBK <-> UTF-8 through glibc's iconv; one descriptor per call keeps it thread-safe. glibc's GBK is code page
// 936, 0x80 <-> U+20AC included, so names convert as they do on Windows.
#include "common/gbk_text.h"

#include <iconv.h>

#include <cerrno>

namespace qv7::gbk {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; false at the first invalid or unconvertible input.
    bool run(std::string_view in, std::string& out) {
        char buffer[256];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());  // iconv's signature; it does not write
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            // glibc counts irreversible conversions in r; GBK names must survive the round trip.
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                return false;
            }
            if (r != 0) return false;
        }
        return flush(out);
    }

private:
    bool flush(std::string& out) {
        char buffer[16];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return true;
    }

    iconv_t cd_;
};

std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
    Converter c(to, from);
    if (!c.ok()) return std::nullopt;
    std::string out;
    if (!c.run(in, out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> fromUtf8(std::string_view utf8) { return convert("GBK", "UTF-8", utf8); }

std::optional<std::string> toUtf8(std::string_view gbk) { return convert("UTF-8", "GBK", gbk); }

}  // namespace qv7::gbk
