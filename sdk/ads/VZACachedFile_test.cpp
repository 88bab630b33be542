/*
 * Runs cached file downloads against a local fake server inside a scratch sandbox and checks the
 * events, the file on disk and the requests the server saw. A test makes a file object for one of
 * the fixture's routes, starts it, and pumps the main run loop until the recording delegate has
 * heard an outcome. Files land in the sandbox's caches folder under a name fixed by their URL, so
 * a second object for the same URL finds what an earlier one left. The date formatter is tested on
 * its own, without server or sandbox.
 */
#include "sdk/ads/VZACachedFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Image.h"

namespace tidora {
namespace {

// As the server sends it, with the zone. The library's own text for this moment lacks the " GMT",
// so the two forms can't be compared directly.
constexpr std::string_view kScriptModified = "Sun, 06 Dec 2026 12:00:00 GMT";
constexpr double kScriptModifiedSeconds = 1796558400;  // the same moment

// One outcome as the delegate heard it. A "fail" may still carry no error, so the tests check kind
// and error separately.
struct CachedFileEvent {
  std::string kind;  // "end" or "fail"
  std::optional<platform::Error> error;
};

// Keeps what it hears in order of arrival, so tests can check both that an event came and that no
// second one followed.
class CachedFileRecorder : public VZACachedFileDelegate {
 public:
  std::optional<platform::Error> cachedFileShouldRedirectToURL(VZACachedFile&,
                                                               const platform::Url& url) override {
    // Noted before the answer is given, so a refused redirect is recorded as well.
    redirects.push_back(url.absoluteString());
    return refusal;
  }
  void cachedFileDownloadDidEnd(VZACachedFile&) override { events.push_back({"end", {}}); }
  void cachedFileDownloadDidFail(VZACachedFile&,
                                 const std::optional<platform::Error>& error) override {
    events.push_back({"fail", error});
  }

  // Empty lets redirects through; a test sets it to have the next one refused with that error.
  std::optional<platform::Error> refusal;
  std::vector<std::string> redirects;
  std::vector<CachedFileEvent> events;
};

// A server holding one script with a fixed modification date, answering 304 when asked with
// that date, and the ways a download goes wrong.
class VZACachedFileTest : public ::testing::Test {
 protected:
  VZACachedFileTest() {
    // The match is on the exact text without a zone. A request whose date is missing or differs by
    // even a second gets the whole script with status 200, so a 304 proves the date came back
    // unchanged.
    server.route("GET", "/script.js", [](const platform::FakeRequest& request) {
      if (request.headers.get("If-Modified-Since") == "Sun, 06 Dec 2026 12:00:00") {
        return platform::FakeResponse::text("", 304);
      }
      platform::FakeResponse answer = platform::FakeResponse::text("var core = 1;");
      answer.headers.set("Last-Modified", std::string(kScriptModified));
      return answer;
    });
    server.route("GET", "/moved", [this](const platform::FakeRequest&) {
      return platform::FakeResponse::redirect(server.url("/script.js"));
    });
    server.route("GET", "/empty",
                 [](const platform::FakeRequest&) { return platform::FakeResponse::text(""); });
    server.route("GET", "/nocontent", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text("", 204);
    });
    // The answer starts as a 200 and then the connection drops, so the client has a good status
    // but never a complete body.
    server.route("GET", "/cut", [](const platform::FakeRequest&) {
      platform::FakeResponse answer = platform::FakeResponse::text("never whole");
      answer.hangUp = true;
      return answer;
    });
  }

  // The parse result is dereferenced unchecked, so `path` must give a URL that parses.
  platform::Url url(std::string_view path) const { return *platform::Url::parse(server.url(path)); }

  // Validates `file` and runs the loop until its delegate heard one more event.
  const CachedFileEvent& validated(VZACachedFile& file) {
    // Counted before validate(), because a failure may be reported while that call is still
    // running and would otherwise be missed.
    const size_t before = recorder->events.size();
    file.validate();
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return recorder->events.size() > before; }, 30));
    if (recorder->events.size() == before) recorder->events.push_back({"none", {}});
    return recorder->events.back();
  }

  platform::testing::ScopedSandbox sandbox;
  // The clock starts 1000 s after 1970, which makes the cache buster's number predictable.
  platform::testing::ScopedVirtualClock clock{1000};
  platform::FakeServer server;
  // The file holds its delegate weakly, so the fixture has to own the recorder or no event would
  // arrive.
  std::shared_ptr<CachedFileRecorder> recorder = std::make_shared<CachedFileRecorder>();
};

TEST_F(VZACachedFileTest, ConditionalGetRepeatsTheServersDateAndA304LeavesTheFileAlone) {
  const auto file = VZACachedFile::create(recorder, url("/script.js"));
  ASSERT_EQ(validated(*file).kind, "end");
  // No file existed yet, so there was no date to ask with.
  EXPECT_FALSE(server.lastRequest("/script.js").headers.contains("If-Modified-Since"));
  EXPECT_EQ(file->httpStatusCode(), 200);
  // The cut falls right before "GMT" and leaves the trailing blank, which the formatter must
  // tolerate when it reads this value.
  EXPECT_EQ(file->receivedModificationDate(), "Sun, 06 Dec 2026 12:00:00 ");
  EXPECT_EQ(file->contentAsString(), "var core = 1;");
  // The time comes from the server's header, not from the moment of writing.
  EXPECT_EQ(file->fileModificationDate(), platform::Date{kScriptModifiedSeconds});
  EXPECT_EQ(file->httpHeaders().get("Last-Modified"), std::string(kScriptModified));

  // A copy changed here but still dated as the server's: the 304 must not replace it.
  ASSERT_TRUE(platform::writeFileAtomically(*file->filePath(), std::string_view("kept")));
  // Rewriting the file gave it a new modification time. Without setting it back, the request would
  // carry another date, the server would answer 200, and "kept" would be overwritten for a reason
  // this test is not about.
  const timespec dated{static_cast<time_t>(kScriptModifiedSeconds), 0};
  const std::array<timespec, 2> times = {dated, dated};
  ASSERT_EQ(::utimensat(AT_FDCWD, file->filePath()->c_str(), times.data(), 0), 0);

  ASSERT_EQ(validated(*file).kind, "end");
  EXPECT_EQ(server.lastRequest("/script.js").headers.get("If-Modified-Since"),
            "Sun, 06 Dec 2026 12:00:00");
  EXPECT_EQ(file->httpStatusCode(), 304);
  EXPECT_EQ(file->contentAsString(), "kept");
  EXPECT_FALSE(file->isDownloading());
}

// A link planted at the file's name, leading to a file dated as the server's script: what it
// leads to is neither read as the script nor asked about, and is left as it was.
TEST_F(VZACachedFileTest, ALinkAtTheFilesNameIsNeitherReadNorAskedAbout) {
  const auto file = VZACachedFile::create(recorder, url("/script.js"));
  const std::filesystem::path target = platform::Sandbox::home() / "elsewhere";
  ASSERT_TRUE(platform::writeFileAtomically(target, std::string_view("not the script")));
  // The target carries the very date that earns a 304, so if the link were followed for its time,
  // the request would show it in "If-Modified-Since".
  const timespec dated{static_cast<time_t>(kScriptModifiedSeconds), 0};
  const std::array<timespec, 2> times = {dated, dated};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times.data(), 0), 0);
  // Nothing has been downloaded, so the host's folder has to be made before a link can be put in
  // it.
  ASSERT_TRUE(platform::createDirectories(file->filePath()->parent_path()));
  std::filesystem::create_symlink(target, *file->filePath());

  EXPECT_EQ(file->contentAsData(), std::nullopt);
  validated(*file);
  EXPECT_FALSE(server.lastRequest("/script.js").headers.contains("If-Modified-Since"));
  // Also shows that the download did not write through the link into its target.
  EXPECT_EQ(platform::readFileString(target), "not the script");
  platform::forgetStoredFilesNotRead();
}

TEST_F(VZACachedFileTest, EachAnswerEndsTheDownloadAsItShould) {
  struct Case {
    std::string path;
    std::string kind;
    int status;
    bool fileAfter;
    std::optional<std::string> errorDomain;
  };
  // Only 200 and 304 count as success, so 204 fails although it is a 2xx status. 204 and 404 fail
  // without an error, since the transfer itself worked; the cut answer has status 200 and fails
  // with a transfer error, leaving no partial file.
  const std::vector<Case> cases = {
      {"/empty", "end", 200, true, std::nullopt},
      {"/nocontent", "fail", 204, false, std::nullopt},
      {"/missing", "fail", 404, false, std::nullopt},
      {"/cut", "fail", 200, false, "NSURLErrorDomain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto file = VZACachedFile::create(recorder, url(c.path));
    // Copied, since a later event can move the vector's storage.
    const CachedFileEvent event = validated(*file);
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(file->httpStatusCode(), c.status);
    EXPECT_EQ(file->fileExists(), c.fileAfter);
    EXPECT_EQ(event.error ? std::optional(event.error->domain) : std::nullopt, c.errorDomain);
    EXPECT_FALSE(file->isDownloading());
  }
  // The empty answer left an empty file, not none.
  const auto empty = VZACachedFile::create(recorder, url("/empty"));
  EXPECT_EQ(platform::fileSize(*empty->filePath()), 0u);
  EXPECT_EQ(empty->contentAsString(), "");
}

TEST_F(VZACachedFileTest, AStoppedDownloadTellsNothingMoreAndASecondStartWaitsForTheFirst) {
  const auto file = VZACachedFile::create(recorder, url("/script.js"));
  // Only the first call starts a download; the next two find it running and return without effect.
  file->validate();
  file->validate();
  file->validateWithCacheBuster();
  EXPECT_TRUE(file->isDownloading());
  file->cancel();
  EXPECT_FALSE(file->isDownloading());
  // Gives a late callback from the cancelled connection the chance to show up, which the empty
  // event list then rules out.
  platform::RunLoop::main().runFor(1);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_FALSE(file->fileExists());
  // Whether the request got out before the cancel is left open, so zero or one is accepted; two
  // would mean a repeated call had started its own.
  EXPECT_LE(server.requestCount(), 1u);

  ASSERT_EQ(validated(*file).kind, "end");
  EXPECT_TRUE(file->fileExists());
  // Stopping and forgetting keeps the file; invalidating deletes it.
  const std::filesystem::path path = *file->filePath();
  // The path was copied first because clear() forgets the source URL, and without one filePath()
  // gives nothing.
  file->clear();
  EXPECT_TRUE(platform::fileExists(path));
  EXPECT_FALSE(file->sourceURL());
  EXPECT_TRUE(file->httpHeaders().empty());
  const auto again = VZACachedFile::create(recorder, url("/script.js"));
  // This object never downloaded anything: the path worked out from its URL is enough to delete
  // the file the other one wrote.
  again->invalidate();
  EXPECT_FALSE(platform::fileExists(path));
}

TEST_F(VZACachedFileTest, RedirectsAreFollowedOnlyWhenTheDelegateLetsThem) {
  const auto followed = VZACachedFile::create(recorder, url("/moved"));
  ASSERT_EQ(validated(*followed).kind, "end");
  EXPECT_EQ(recorder->redirects, std::vector<std::string>{server.url("/script.js")});
  // The destination is where the redirect led, while the source URL, and with it the file's name,
  // stays that of "/moved".
  EXPECT_EQ(followed->httpDestinationURL(), url("/script.js"));
  EXPECT_EQ(followed->contentAsString(), "var core = 1;");

  // Removes the copy from the first run, so that the later check for no file says something about
  // the refused run.
  followed->invalidate();
  // The first run did reach "/script.js". With the log emptied, an empty method from lastRequest()
  // means the refused redirect was not requested.
  server.clearRequests();
  recorder->refusal = platform::Error("diz.irozur.izo", 0);
  const CachedFileEvent refused = validated(*followed);
  EXPECT_EQ(refused.kind, "fail");
  EXPECT_EQ(refused.error, recorder->refusal);
  // The headers kept are those of the redirect answer itself, the last one that arrived.
  EXPECT_EQ(followed->httpHeaders().get("Location"), server.url("/script.js"));
  EXPECT_EQ(server.lastRequest("/script.js").method, "");
  EXPECT_FALSE(followed->fileExists());
  // Nothing more comes of the refused transfer.
  platform::RunLoop::main().runFor(1);
  // One "end" from the followed run and one "fail" from the refused one.
  EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(VZACachedFileTest, AHostThatNamesNoFolderFailsBeforeAnythingIsSent) {
  // The hosts are empty, ".." and "."; joined to the caches path, none of them would name a folder
  // of its own below it.
  for (const std::string text : {"file:///etc/passwd", "http://../x", "http://./x"}) {
    SCOPED_TRACE(text);
    const std::optional<platform::Url> bad = platform::Url::parse(text);
    ASSERT_TRUE(bad);
    const auto file = VZACachedFile::create(recorder, *bad);
    const size_t before = recorder->events.size();
    // Called directly, not through validated(), because the failure must be heard before
    // validate() returns, without the run loop turning.
    file->validate();
    ASSERT_EQ(recorder->events.size(), before + 1);
    EXPECT_EQ(recorder->events.back().kind, "fail");
    EXPECT_FALSE(recorder->events.back().error);
    EXPECT_FALSE(file->filePath());
    EXPECT_FALSE(file->fileExists());
  }
  // Not even a host folder was created along the way.
  EXPECT_TRUE(platform::listDirectory(platform::Sandbox::pathOf(platform::Sandbox::Folder::kCaches))
                  .empty());

  struct HostCase {
    std::string host;
    bool plain;
  };
  // A leading dot rules out ".", ".." and hidden names in one go; '/', '%' and ':' are outside the
  // allowed characters, which also excludes IPv6 addresses. The last case is one character past
  // the 253 a host name may have.
  const std::vector<HostCase> hosts = {
      {"ads.example.com", true}, {"127.0.0.1", true}, {"a-b_c", true},  {"", false},
      {".", false},              {"..", false},       {".hidden", false}, {"a/b", false},
      {"a%2Fb", false},          {"::1", false},      {std::string(254, 'a'), false},
  };
  for (const HostCase& c : hosts) {
    EXPECT_EQ(VZACachedFile::isPlainHostName(c.host), c.plain) << c.host;
  }
}

TEST_F(VZACachedFileTest, TheFileIsNamedByTheUrlsDigestUnderItsHost) {
  const auto file = VZACachedFile::create(recorder, url("/script.js?a=1"));
  // The first 16 hex digits of the MD5 of the URL's text.
  const std::string expected = "http://127.0.0.1:" + std::to_string(server.port()) + "/script.js?a=1";
  const std::filesystem::path path = *file->filePath();
  // The folder is the host alone; the port is part of the digested text but not of the folder's
  // name.
  EXPECT_EQ(path.parent_path(),
            platform::Sandbox::pathOf(platform::Sandbox::Folder::kCaches) / "127.0.0.1");
  EXPECT_EQ(path.filename().string().size(), 16u);
  EXPECT_EQ(path.filename().string().find_first_not_of("0123456789abcdef"), std::string::npos);
  // A URL parsed from hand-built text gives the same path, so the name depends on the text and not
  // on the object. The next check shows that the query counts as part of that text.
  EXPECT_EQ(VZACachedFile::create(recorder, *platform::Url::parse(expected))->filePath(), path);
  EXPECT_NE(VZACachedFile::create(recorder, url("/script.js?a=2"))->filePath(), path);

  EXPECT_EQ(file->description(),
            fmt::format("<VZACachedFile: {}> HTTP code: 0\n\turl: {}\n\tfile: {}",
                        fmt::ptr(file.get()), expected, path.string()));
  file->clear();
  EXPECT_EQ(file->description(), fmt::format("<VZACachedFile: {}> HTTP code: 0\n\turl: (null)\n\t"
                                             "file: (null)",
                                             fmt::ptr(file.get())));
}

TEST_F(VZACachedFileTest, TheCacheBusterAsksPastEveryCacheAndValidateWithDelegateStartsAnew) {
  const auto file = VZACachedFile::create(recorder, url("/script.js"));
  file->validateWithCacheBuster();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !recorder->events.empty(); }, 30));
  // The phone's absolute time counts from 2001: 1000 s after 1970 is long before it.
  EXPECT_EQ(server.lastRequest("/script.js").rawQuery, "unique=-978306200");
  EXPECT_EQ(file->httpDestinationURL()->absoluteString(),
            server.url("/script.js") + "?unique=-978306200");
  // The path follows the source URL without the "unique" pair; otherwise every busted request
  // would leave a file under a new name.
  const std::filesystem::path first = *file->filePath();
  ASSERT_TRUE(file->fileExists());

  const auto other = std::make_shared<CachedFileRecorder>();
  file->validateWithDelegate(other, url("/empty"));
  EXPECT_FALSE(platform::fileExists(first));
  // Checked before the run loop turns, so the date is gone because the old state was cleared, not
  // because a new answer replaced it.
  EXPECT_EQ(file->receivedModificationDate(), std::nullopt);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !other->events.empty(); }, 30));
  EXPECT_EQ(other->events.front().kind, "end");
  // Still only the event of the first download: the replaced delegate hears nothing of the second.
  EXPECT_EQ(recorder->events.size(), 1u);
  EXPECT_EQ(file->sourceURL(), url("/empty"));
}

TEST_F(VZACachedFileTest, ImagesTakeTheRetinaScaleFromTheirName) {
  // Two by two pixels, so the width in points is 2 at scale 1 and 1 at scale 2.
  const auto pixels = platform::ui::Image::withPixels(2, 2, std::vector<uint32_t>(4, 0xff00ff00));
  // PNG data starts with the byte 0x89, which cannot begin UTF-8 text, so the same file also
  // serves for the failed string read at the end.
  const platform::Data png = pixels->pngData();
  for (const std::string path : {"/icon.png", "/icon@2x.png"}) {
    server.route("GET", path, [png](const platform::FakeRequest&) {
      platform::FakeResponse answer;
      answer.body.assign(png.begin(), png.end());
      answer.contentType = "image/png";
      return answer;
    });
  }
  const auto plain = VZACachedFile::create(recorder, url("/icon.png"));
  const auto retina = VZACachedFile::create(recorder, url("/icon@2x.png"));
  ASSERT_EQ(validated(*plain).kind, "end");
  ASSERT_EQ(validated(*retina).kind, "end");
  ASSERT_TRUE(plain->contentAsImage());
  ASSERT_TRUE(retina->contentAsImage());
  EXPECT_EQ(plain->contentAsImage()->size().width, 2);
  EXPECT_EQ(retina->contentAsImage()->size().width, 1);
  EXPECT_EQ(plain->contentAsData(), png);
  // Bytes that are no UTF-8 text read as no string.
  EXPECT_EQ(plain->contentAsString(), std::nullopt);
}

TEST(VZAHTTPDateFormatterTest, WritesAndReadsTheServersDatesWithoutAZone) {
  const VZAHTTPDateFormatter& formatter = VZACachedFile::formatterForHTTPDate();
  EXPECT_EQ(formatter.stringFromDate(platform::Date{kScriptModifiedSeconds}),
            "Sun, 06 Dec 2026 12:00:00");
  // The fraction is dropped, not rounded: .9 past second 37 still writes 37.
  EXPECT_EQ(formatter.stringFromDate(platform::Date{784111777.9}), "Sun, 06 Nov 1994 08:49:37");

  struct Case {
    std::string text;
    std::optional<double> seconds;
  };
  // A one-digit day and a blank at the end are accepted. A zone suffix, the asctime order, a day
  // or hour out of range, and a month name that is not English each give nullopt; 31 Feb is not
  // carried over into March.
  const std::vector<Case> cases = {
      {"Sun, 06 Dec 2026 12:00:00", kScriptModifiedSeconds},
      {"Sun, 06 Dec 2026 12:00:00 ", kScriptModifiedSeconds},  // a value cut before "GMT"
      {"Sun, 6 Dec 2026 12:00:00", kScriptModifiedSeconds},
      {"Sun, 06 Dec 2026 12:00:00 GMT", std::nullopt},
      {"Sun Dec  6 12:00:00 2026", std::nullopt},
      {"Sun, 31 Feb 2026 12:00:00", std::nullopt},
      {"Sun, 06 Dec 2026 24:00:00", std::nullopt},
      {"Sun, 06 Dez 2026 12:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<platform::Date> date = formatter.dateFromString(c.text);
    // Compared as optional seconds, so a refused text and a wrong moment both fail the same check,
    // with the text printed.
    EXPECT_EQ(date ? std::optional(date->secondsSince1970) : std::nullopt, c.seconds) << c.text;
  }
}

}  // namespace
}  // namespace tidora
