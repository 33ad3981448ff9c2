// Firmware offers against a local server: limits, checksum text, retry, the held image and the button.
#include "app/firmware_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <string>
#include <vector>

#include "common/gbk_text.h"
#include "device/firmware_image.h"
#include "device/mfi.h"
#include "local_http_server.h"

namespace qv7 {
namespace {

using test::Connection;
using test::LocalHttpServer;
using test::RecordedRequest;

// Fills n bytes with a fixed pattern, so the tests can compute every expected sum and prefix. The
// i >> 8 term shifts each 256-byte block by one, so blocks differ from one another: byte 0 is 7
// (the seed), while byte 256 is 7 + 7936 + 1 = 7944, which is 8 after truncation to a byte.
std::vector<uint8_t> image(size_t n, uint8_t seed = 7) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return v;
}

// Copies the bytes into a string body byte for byte, zeros included, so the server can send an
// image as a plain reply.
std::string asText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Options shared by every call here: connect and stall timeouts of 5,000 ms each, and a
// diagnostics callback that drops each message.
HttpOptions quiet() {
    HttpOptions o;
    o.connectTimeoutMs = 5'000;
    o.stallTimeoutMs = 5'000;
    o.diagnostics = [](std::string_view) {};
    return o;
}

// Builds the service's reply. filesize goes in as a JSON number, while urlPath and checksum go in
// as strings. RepliesThatOfferNothing shows that a string filesize or a numeric checksum offers
// nothing. The version and description fields are fixed, and the offer test checks them on each
// accepted offer.
std::string offerJson(uint32_t filesize, const std::string& url, const std::string& checksum) {
    return R"({"status":"112304","softwareVersion":"1.0.9","description":"更稳定","hardwareVersion":"1.0",)"
           R"("filesize":)" +
           std::to_string(filesize) + R"(,"urlPath":")" + url + R"(","checksum":")" + checksum + "\"}";
}

// ChecksumText writes eight zero-padded lower-case hex digits, so 0x00ABCDEF gives "00abcdef".
// ChecksumMatches accepts any letter case, but only exactly those eight digits: no prefix, no
// surrounding space, no dropped leading zeros.
TEST(FirmwareChecksum, TextRules) {
    const uint32_t sum = 0x00ABCDEFu;
    EXPECT_EQ(ChecksumText(sum), "00abcdef");
    struct Case {
        const char* reply;
        bool match;
    };
    for (const Case c :
         {Case{"00abcdef", true}, Case{"00ABCDEF", true}, Case{"00AbCdEf", true}, Case{"0x00abcdef", false},
          Case{"0X00ABCDEF", false}, Case{"abcdef", false}, Case{" 00abcdef", false}, Case{"00abcdef ", false},
          Case{"", false}, Case{"00abcdee", false}}) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(ChecksumMatches(c.reply, sum), c.match);
    }
}

TEST(FirmwareRequest, IdentityIsSentAsUtf8) {
    const std::string hw = gbk::fromUtf8("硬件1.0").value();
    EXPECT_EQ(
        FirmwareVersionCheckRequest(hw, "1.0.7"),
        R"(json={"method" : "checkVersion", "parameters" : { "hardwareVersion":"硬件1.0","softwareVersion" : "1.0.7","type" : "qv7-release"}})");
}

// One row per scenario. fileRequests is how many times the file server must be hit: 0 when the
// offer is refused before any download, 1 when the first download is accepted, and 2 when the
// first one fails and the single retry runs.
struct OfferCase {
    const char* name;
    size_t imageSize;
    int64_t statedSize;            // -1: the image's size
    const char* checksum;          // nullptr: the image's own, lower case; "STATED": that of its first statedSize bytes
    std::vector<int> badAttempts;  // requests answered with a broken file
    bool offered;
    size_t fileRequests;
};

TEST(FirmwareOffer, JudgedDownloadedAndVerified) {
    const std::vector<OfferCase> cases = {
        {.name = "small image",
         .imageSize = 4096,
         .statedSize = -1,
         .checksum = nullptr,
         .badAttempts = {},
         .offered = true,
         .fileRequests = 1},
        {.name = "98,304 bytes accepted",
         .imageSize = 98'304,
         .statedSize = -1,
         .checksum = nullptr,
         .badAttempts = {},
         .offered = true,
         .fileRequests = 1},
        {.name = "98,305 bytes ignored",
         .imageSize = 98'305,
         .statedSize = -1,
         .checksum = nullptr,
         .badAttempts = {},
         .offered = false,
         .fileRequests = 0},
        {.name = "length not a multiple of 4",
         .imageSize = 4099,
         .statedSize = -1,
         .checksum = nullptr,
         .badAttempts = {},
         .offered = true,
         .fileRequests = 1},
        {.name = "upper-case checksum",
         .imageSize = 4096,
         .statedSize = -1,
         .checksum = "UPPER",
         .badAttempts = {},
         .offered = true,
         .fileRequests = 1},
        {.name = "0x-prefixed checksum",
         .imageSize = 4096,
         .statedSize = -1,
         .checksum = "0x",
         .badAttempts = {},
         .offered = false,
         .fileRequests = 2},
        {.name = "checksum mismatch twice",
         .imageSize = 4096,
         .statedSize = -1,
         .checksum = "00000000",
         .badAttempts = {},
         .offered = false,
         .fileRequests = 2},
        {.name = "first download fails, second succeeds",
         .imageSize = 4096,
         .statedSize = -1,
         .checksum = nullptr,
         .badAttempts = {0},
         .offered = true,
         .fileRequests = 2},
        {.name = "both downloads fail",
         .imageSize = 4096,
         .statedSize = -1,
         .checksum = nullptr,
         .badAttempts = {0, 1},
         .offered = false,
         .fileRequests = 2},
        {.name = "file shorter than stated",
         .imageSize = 4096,
         .statedSize = 4100,
         .checksum = nullptr,
         .badAttempts = {},
         .offered = false,
         .fileRequests = 2},
        {.name = "file longer than stated",
         .imageSize = 4096,
         .statedSize = 4092,
         .checksum = nullptr,
         .badAttempts = {},
         .offered = false,
         .fileRequests = 2},
        {.name = "longer file whose stated part matches is that part",
         .imageSize = 4096,
         .statedSize = 4092,
         .checksum = "STATED",
         .badAttempts = {},
         .offered = true,
         .fileRequests = 1},
    };
    // Each case builds its own image and file server, so the request counts never mix between
    // cases.
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> img = image(c.imageSize);
        // A negative statedSize means filesize equals the image size, so the stated and actual
        // lengths agree.
        const uint32_t stated =
            c.statedSize < 0 ? static_cast<uint32_t>(c.imageSize) : static_cast<uint32_t>(c.statedSize);
        // The prefix an accepted offer must hold. The min keeps the copy inside the image when the
        // stated size is larger: for 4100 stated against 4096 sent, the whole 4096 bytes.
        const std::vector<uint8_t> statedPart(img.begin(), img.begin() + std::min<size_t>(stated, img.size()));
        // The sum covers the whole image as sent. It only agrees with a shorter stated size when
        // the "STATED" mode replaces it.
        const uint32_t sum = ImageWordSum(img);
        std::string checksum = ChecksumText(sum);
        // A nullptr checksum leaves the lower-case text of the whole image's sum. UPPER, STATED
        // and 0x rewrite that text, and any other string, such as "00000000", is sent as it
        // stands.
        if (c.checksum != nullptr) {
            const std::string mode = c.checksum;
            if (mode == "UPPER") {
                for (char& ch : checksum) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            } else if (mode == "STATED") {
                // Sum of only the first statedSize bytes. With 4092 stated and 4096 sent, this
                // makes the offer pass and hold just those 4092 bytes.
                checksum = ChecksumText(ImageWordSum(statedPart));
            } else if (mode == "0x") {
                checksum = "0x" + checksum;
            } else {
                checksum = mode;
            }
        }
        // index counts this server's requests from 0. An index listed in badAttempts gets a 500,
        // so that attempt fails; every other request gets the whole image, whatever size the offer
        // stated.
        LocalHttpServer files([&](const RecordedRequest&, int index, Connection& conn) {
            for (int bad : c.badAttempts) {
                if (bad == index) {
                    conn.send(test::fixedReply("oops", {}, 500));
                    return;
                }
            }
            conn.send(test::fixedReply(asText(img)));
        });
        // The filesize sent is the stated size, not the image's. That is how the shorter and
        // longer cases tell the two apart.
        auto offer = OnFirmwareVersionReply(offerJson(stated, files.url("/fw.bin"), checksum), quiet());
        EXPECT_EQ(offer.has_value(), c.offered);
        // Shows where each case stops. A 98,305-byte offer is refused with no download, against
        // 98,304 accepted. A checksum mismatch, a bad length or a 500 costs both attempts.
        EXPECT_EQ(files.requests().size(), c.fileRequests);
        if (offer) {
            // The held image is the stated prefix, not the whole body that was received.
            EXPECT_EQ(offer->image, statedPart);
            EXPECT_EQ(offer->softwareVersion, "1.0.9");
            EXPECT_EQ(offer->description, "更稳定");
            EXPECT_EQ(offer->hardwareVersion, "1.0");
        }
    }
}

// Each reply below is refused at parsing: not JSON, another status, an array, a string filesize, a
// non-string or empty urlPath, a numeric checksum.
TEST(FirmwareOffer, RepliesThatOfferNothing) {
    LocalHttpServer files([](const RecordedRequest&, int, Connection& conn) { conn.send(test::fixedReply("abcd")); });
    const std::string url = files.url("/fw.bin");
    const std::vector<std::string> replies = {
        "not json",
        R"({"status":"1"})",
        R"([{"status":"112304"}])",
        R"({"status":"112304","filesize":"4","urlPath":")" + url + "\"}",
        R"({"status":"112304","filesize":4,"urlPath":7})",
        R"({"status":"112304","filesize":4,"urlPath":""})",
        R"({"status":"112304","filesize":4,"urlPath":")" + url + R"(","checksum":64636261})",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        EXPECT_FALSE(OnFirmwareVersionReply(reply, quiet()));
    }
    // The file server sees no request at all, so no refusal here is a failed download.
    EXPECT_TRUE(files.requests().empty());
}

// An error page is not the service's answer, however well its body would pass for one.
TEST(FirmwareOffer, ErrorPagesOfferNothing) {
    // 2048 bytes, so the body the file server sends also matches the size that offerJson states.
    const std::vector<uint8_t> img = image(2048);
    const std::string sum = ChecksumText(ImageWordSum(img));
    // The file server answers /missing with a 404 page that is the image, byte for byte.
    LocalHttpServer files([&](const RecordedRequest& r, int, Connection& c) {
        // Every path but /fw.bin gets a 404 whose body is the image itself. Only the status can
        // tell a failure from the real file.
        c.send(test::fixedReply(asText(img), {}, r.target == "/fw.bin" ? 200 : 404));
    });
    struct Case {
        const char* name;
        int serviceStatus;
        const char* path;
        size_t fileRequests;
    };
    for (const Case c : {Case{"500 whose body offers a good image", 500, "/fw.bin", 0},
                         Case{"offer of a 404 page of the right size and checksum", 200, "/missing", 2}}) {
        SCOPED_TRACE(c.name);
        // Requests pile up on the shared file server across cases, so each case counts only what
        // it added.
        const size_t before = files.requests().size();
        const std::string reply = offerJson(2048, files.url(c.path), sum);
        // The version service replies with this case's status and an offer whose body is otherwise
        // well formed.
        LocalHttpServer service([&](const RecordedRequest&, int, Connection& conn) {
            conn.send(test::fixedReply(reply, {}, c.serviceStatus));
        });
        // A 500 from the service stops before any download. A 200 offering /missing downloads
        // twice and is refused both times, despite the right size and checksum.
        EXPECT_FALSE(RequestFirmwareVersion("1.0", "1.0.7", service.url("/admin/appios"), quiet()));
        EXPECT_EQ(files.requests().size() - before, c.fileRequests);
    }
    // Sized to the 2048 bytes stated, so DownloadAndVerify has room for the whole image.
    std::vector<uint8_t> buffer(img.size());
    // The 404 gives -1 even though its body would match; /fw.bin gives 0.
    EXPECT_EQ(DownloadAndVerify(files.url("/missing"), sum, 2048, buffer.data(), quiet()), -1);
    EXPECT_EQ(DownloadAndVerify(files.url("/fw.bin"), sum, 2048, buffer.data(), quiet()), 0);
}

TEST(FirmwareWorker, ChecksDownloadsAndDeliversOnItsThread) {
    const std::vector<uint8_t> img = image(2048);
    LocalHttpServer files([&](const RecordedRequest&, int, Connection& c) { c.send(test::fixedReply(asText(img))); });
    const std::string reply = offerJson(2048, files.url("/fw.bin"), ChecksumText(ImageWordSum(img)));
    LocalHttpServer service([&](const RecordedRequest&, int, Connection& c) { c.send(test::fixedReply(reply)); });

    // The promise lets the test block until the worker's callback hands over the offer.
    std::promise<FirmwareOffer> delivered;
    FirmwareCheckWorker worker(service.url("/admin/appios"), quiet(),
                               [&](FirmwareOffer o) { delivered.set_value(std::move(o)); });
    ASSERT_TRUE(worker.StartFirmwareCheckThread("1.0", "1.0.7"));
    // Blocks until set_value runs in the callback. wait() then joins, and running() must be false
    // afterwards.
    FirmwareOffer offer = delivered.get_future().get();
    worker.wait();
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(offer.image, img);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The one request the service received carries the same body that FirmwareVersionCheckRequest
    // builds.
    EXPECT_EQ(requests[0].body, FirmwareVersionCheckRequest("1.0", "1.0.7"));

    // The owner's side, as the UI thread would do it after the queued call.
    FirmwareUpdateGroup group;
    // reset comes before store, in the order the owner applies them after the queued call. store
    // then arms the button with the new caption.
    group.reset();
    group.store(offer);
    EXPECT_EQ(group.updateImageSize(), 2048u);
    EXPECT_STREQ(group.buttonCaption(), "有新版本,点击更新");
    EXPECT_TRUE(group.buttonEnabled());
}

TEST(FirmwareWorker, OneAtATimeAndCancelledByItsOwner) {
    // The service never answers; it only waits for the connection to close. The worker's request
    // therefore stays pending for as long as this block lasts.
    LocalHttpServer service([](const RecordedRequest&, int, Connection& c) { c.waitForClose(); });
    int calls = 0;
    {
        HttpOptions o = quiet();
        // A 60,000 ms stall timeout keeps the request from ending by itself inside the block.
        o.stallTimeoutMs = 60'000;
        FirmwareCheckWorker worker(service.url("/admin/appios"), o, [&](FirmwareOffer) { ++calls; });
        ASSERT_TRUE(worker.StartFirmwareCheckThread("1.0", "1.0.7"));
        // A second start is refused while the first check is still running.
        EXPECT_FALSE(worker.StartFirmwareCheckThread("1.0", "1.0.7"));
    }
    // Leaving the block destroyed the worker with its request unanswered. The callback never ran.
    EXPECT_EQ(calls, 0);
}

TEST(FirmwareUpdateGroup, ButtonStatesAndHandOff) {
    FirmwareUpdateGroup group;
    group.reset();
    EXPECT_STREQ(group.buttonCaption(), "无新版本");
    EXPECT_FALSE(group.buttonEnabled());
    EXPECT_EQ(group.label(), "0%");
    EXPECT_EQ(group.progressPosition(), 0);

    // The driver's image length starts at 0 after mfiInit, so a write shows up as a nonzero
    // length.
    mfi driver;
    driver.mfiInit();
    int confirms = 0;
    auto cancel = [&](const std::string&, const std::string&) {
        ++confirms;
        return false;
    };
    // With nothing held, the click returns false before any confirmation is asked.
    EXPECT_FALSE(group.OnUpdateButton(driver, cancel));
    EXPECT_EQ(confirms, 0) << "no image held: the click does nothing";

    FirmwareOffer offer;
    offer.image = image(98'304);
    offer.description = "修复";
    offer.softwareVersion = "1.0.9";
    group.store(offer);
    EXPECT_EQ(group.updateImageSize(), 98'304u);
    EXPECT_TRUE(group.buttonEnabled());

    std::string text, caption;
    // Builds a confirmation that records the text and caption it was shown and returns the given
    // answer. answer is captured by value because ask's parameter is gone once ask returns; text
    // and caption are captured by reference and outlive every call.
    auto ask = [&](bool answer) {
        return [&, answer](const std::string& t, const std::string& c) {
            ++confirms;
            text = t;
            caption = c;
            return answer;
        };
    };
    EXPECT_FALSE(group.OnUpdateButton(driver, ask(false)));
    EXPECT_EQ(caption, "更新提醒");
    // The current version line is empty because nothing in this test sets it.
    EXPECT_EQ(text, "改善内容：修复\n当前版本：\n新的版本：1.0.9\n更新过程中请保持Tolka连接电脑\n是否需要更新？");
    EXPECT_TRUE(group.buttonEnabled()) << "Cancel leaves the button armed";
    EXPECT_EQ(driver.imageLength(), 0);

    bool disabled = false;
    // On yes, the third argument runs and the driver receives all 98,304 bytes. The group moves to
    // Writing, where the caption stays but the button is disabled.
    EXPECT_TRUE(group.OnUpdateButton(driver, ask(true), [&] { disabled = true; }));
    EXPECT_EQ(confirms, 2);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(driver.imageLength(), 98'304) << "the 98,304-byte image the download accepted is written too";
    EXPECT_EQ(group.state(), FirmwareUpdateGroup::ButtonState::Writing);
    EXPECT_STREQ(group.buttonCaption(), "有新版本,点击更新");
    EXPECT_FALSE(group.buttonEnabled());
    // While Writing, a click returns false and asks nothing, so confirms stays at 2.
    EXPECT_FALSE(group.OnUpdateButton(driver, ask(true)));
    EXPECT_EQ(confirms, 2);
}

// The group keeps one buffer across stores. Storing a 10-byte image after an 8000-byte one must
// leave zeros, not old bytes, behind the new size.
TEST(FirmwareUpdateGroup, StoreZeroFillsBehindAShorterImage) {
    FirmwareUpdateGroup group;
    FirmwareOffer big;
    big.image = image(8000, 1);
    group.store(big);
    FirmwareOffer small;
    small.image = image(10, 2);
    small.softwareVersion = "2";
    group.store(small);
    EXPECT_EQ(group.updateImageSize(), 10u);
    EXPECT_EQ(group.updateSoftwareVersion(), "2");
    // updateImage() is longer than updateImageSize(): only the first 10 bytes are the new image,
    // and the rest must be 0.
    EXPECT_TRUE(std::equal(small.image.begin(), small.image.end(), group.updateImage().begin()));
    EXPECT_TRUE(
        std::all_of(group.updateImage().begin() + 10, group.updateImage().end(), [](uint8_t b) { return b == 0; }));
}

TEST(FirmwareUpdateGroup, ProgressTexts) {
    FirmwareUpdateGroup group;
    struct Step {
        LinkEvent e;
        int percent;
        int position;
        const char* label;
    };
    // Progress moves the position up to 99 and shows the percent. kOverSent changes only the text.
    // kUpdateDone with 100 still leaves the position at 99 and shows the success text.
    for (const Step s :
         {Step{LinkEvent::kProgress, 0, 0, "0%"}, Step{LinkEvent::kProgress, 45, 45, "45%"},
          Step{LinkEvent::kProgress, 99, 99, "99%"}, Step{LinkEvent::kOverSent, 99, 99, "下载完成，等待写入"},
          Step{LinkEvent::kUpdateDone, 100, 99, "写入完成，更新成功"}}) {
        EXPECT_TRUE(group.onTransferEvent(s.e, s.percent));
        EXPECT_EQ(group.progressPosition(), s.position);
        EXPECT_EQ(group.label(), s.label);
    }
    // kPacketReady is not handled: it returns false and leaves the label as it was.
    EXPECT_FALSE(group.onTransferEvent(LinkEvent::kPacketReady, 50));
    EXPECT_EQ(group.label(), "写入完成，更新成功");
}

}  // namespace
}  // namespace qv7
