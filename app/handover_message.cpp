/*
 * Turns qv7ctl's arguments into a request, the panel's answer into a reply, and both back again.
 * qv7ctl calls encodeRequest, then feeds the reply's bytes to a ReplyReader until it reports Done
 * or Bad. The panel calls decodeRequest on the line, then takeAttachment to strip an announced
 * length before running the arguments, then encodeReply. Every length read from the socket is
 * checked against its kMax limit before anything is sized by it.
 */
#include "app/handover_message.h"

#include <charconv>
#include <cstring>

namespace qv7::handover {

namespace {
// "exit" and three numbers of bounded size.
constexpr std::size_t kMaxHeader = 64;

// Reads an unsigned decimal starting at text[at] and moves `at` just past it. A sign, a space or
// no digit there fails.
bool number(const std::string& text, std::size_t& at, std::size_t& value) {
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr == begin) return false;
    at = static_cast<std::size_t>(r.ptr - text.data());
    return true;
}
}  // namespace

std::optional<std::string> encodeRequest(const std::vector<std::string>& args,
                                         std::optional<std::string_view> attachment) {
    std::vector<std::string> all = args;
    if (attachment) {
        if (attachment->size() > kMaxAttachment) return std::nullopt;
        all.push_back(kAttachedOption);
        all.push_back(std::to_string(attachment->size()));
    }
    std::string line = kRunPrefix;
    for (const auto& a : all) {
        // NUL separates arguments and newline ends the line, so an argument holding either is
        // refused rather than split.
        if (a.find('\0') != std::string::npos || a.find('\n') != std::string::npos) return std::nullopt;
        line += '\0';
        line += a;
    }
    line += '\n';
    // The limit counts the line alone. Example: args {"info"} make "run\0info\n", 9 bytes.
    // Attachment bytes follow and are bounded by kMaxAttachment instead.
    if (line.size() > kMaxRequest) return std::nullopt;
    if (attachment) line += *attachment;
    return line;
}

Attachment takeAttachment(std::vector<std::string>& args) {
    Attachment a;
    // Only the last two arguments are looked at: "--attached" anywhere else stays an ordinary
    // argument. Without it, the result is valid with no length.
    if (args.size() < 2 || args[args.size() - 2] != kAttachedOption) return a;
    const std::string& text = args.back();
    std::size_t length = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), length);
    // Lengths such as "12x", "-1" or "" mark the request malformed and leave args untouched.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() || length > kMaxAttachment) {
        a.valid = false;
        return a;
    }
    a.length = length;
    args.resize(args.size() - 2);
    return a;
}

std::optional<std::vector<std::string>> decodeRequest(const std::string& line) {
    const std::size_t prefix = std::strlen(kRunPrefix);
    if (line.size() > kMaxRequest || line.size() < prefix + 1 || line.back() != '\n' ||
        line.compare(0, prefix, kRunPrefix) != 0)
        return std::nullopt;
    const std::string body = line.substr(prefix, line.size() - prefix - 1);
    if (body.find('\n') != std::string::npos) return std::nullopt;
    std::vector<std::string> args;
    // "run\n" gives no arguments. Otherwise the body must open with NUL, so "run\0a\0\0b\n" gives
    // {"a", "", "b"}.
    if (body.empty()) return args;
    if (body[0] != '\0') return std::nullopt;
    std::size_t at = 1;
    for (;;) {
        const std::size_t end = body.find('\0', at);
        args.push_back(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return args;
}

std::string encodeReply(const Reply& reply) {
    // Both texts are cut to the limit ReplyReader enforces, and the header gives the cut lengths.
    const std::string out = reply.out.substr(0, kMaxReplyText), err = reply.err.substr(0, kMaxReplyText);
    return "exit " + std::to_string(reply.code) + " " + std::to_string(out.size()) + " " + std::to_string(err.size()) +
           "\n" + out + err;
}

ReplyReader::State ReplyReader::feed(const char* data, std::size_t size) {
    buffer_.append(data, size);
    if (!headerRead_) {
        const std::size_t newline = buffer_.find('\n');
        // Without a newline, more than kMaxHeader buffered bytes means no acceptable header can
        // still come.
        if (newline == std::string::npos) return buffer_.size() > kMaxHeader ? State::Bad : State::More;
        const std::string header = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        std::size_t at = 5, code = 0;
        // The header must be exactly "exit CODE OUT ERR", with single spaces, nothing trailing,
        // and CODE at most 255. Example: "exit 0 3 0\n" then "ok\n".
        if (header.compare(0, 5, "exit ") != 0 || !number(header, at, code) || code > 255 || at >= header.size() ||
            header[at++] != ' ' || !number(header, at, outLen_) || at >= header.size() || header[at++] != ' ' ||
            !number(header, at, errLen_) || at != header.size() || outLen_ > kMaxReplyText || errLen_ > kMaxReplyText)
            return State::Bad;
        reply_.code = static_cast<int>(code);
        headerRead_ = true;
    }
    // The panel hangs up after its reply, so bytes beyond OUTLEN+ERRLEN are Bad. At exactly that
    // count, the buffer is split at OUTLEN.
    if (buffer_.size() > outLen_ + errLen_) return State::Bad;
    if (buffer_.size() < outLen_ + errLen_) return State::More;
    reply_.out = buffer_.substr(0, outLen_);
    reply_.err = buffer_.substr(outLen_);
    return State::Done;
}

}  // namespace qv7::handover
