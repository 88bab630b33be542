/*
 * Checks a set of static helpers against a faked environment: process listing, URL-scheme lookup,
 * text, time and ordering helpers, paths, and unpacking a zip package onto a destination file. A
 * test that depends on outside state first installs its own, such as a fake process table, a
 * virtual clock, a sandbox or a bundle folder, then calls the helper and compares the result. The
 * package tests share a fixture that writes archives below its sandbox, runs the extraction, and
 * then looks at the return value, the destination and the temporary folder. Application and bundle
 * state is global to the process, so the tests that change it also put it back.
 */
#include "src/common/AppInfoManagerHelper.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// Only these three fields are set; the others keep the defaults of ProcessInfo.
platform::ProcessInfo process(pid_t pid, std::string name, double started) {
  platform::ProcessInfo info;
  info.pid = pid;
  info.name = std::move(name);
  info.startTime = platform::Date{started};
  return info;
}

TEST(AppInfoManagerHelperProcesses, ListsEachNameOnceFromTheLaterEntry) {
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setProcesses({process(10, "init", 100.25), process(20, "worker", 200.9),
                      process(30, "shell", 300.0), process(40, "worker", 400.75)});
  // The object needs a name: an unnamed temporary would be destroyed at the semicolon, before the
  // helper is called.
  const platform::ScopedSystemSource installed(fake);

  const Value list = AppInfoManagerHelper::getRunningProcesses();
  // Four rows give three entries, because "worker" appears twice and the row with pid 20 gives way
  // to the later one with pid 40.
  ASSERT_EQ(list.size(), 3u);
  // From the end of the table back: worker (pid 40), shell, init.
  EXPECT_EQ(list[0]["ProcessName"].asString(), "worker");
  EXPECT_EQ(list[0]["ProcessID"].asString(), "40");
  // Start times are cut to whole seconds, not rounded: 400.75 becomes 400, and 100.25 becomes 100
  // below.
  EXPECT_EQ(list[0]["ProcessStartTime"], Value(platform::Date{400.0}));
  EXPECT_EQ(list[1]["ProcessName"].asString(), "shell");
  EXPECT_EQ(list[2]["ProcessID"].asString(), "10");
  EXPECT_EQ(list[2]["ProcessStartTime"], Value(platform::Date{100.0}));
  EXPECT_TRUE(list[2]["ProcessPriority"].isString());
  EXPECT_TRUE(list[2]["ProcessUID"].isString());
}

TEST(AppInfoManagerHelperProcesses, UndecodableNameReadsAsUnknown) {
  auto fake = std::make_shared<platform::FakeSystemSource>();
  // The bytes 0xff and 0xfe cannot occur in UTF-8. The second escape ends at "n" because that is
  // no hex digit; a letter from a to f there would become part of the escape.
  fake->setProcesses({process(7, "bad\xff\xfename", 1.0)});
  const platform::ScopedSystemSource installed(fake);
  const Value list = AppInfoManagerHelper::getRunningProcesses();
  // The row with the unreadable name is kept, and only its name is replaced by a fixed text.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["ProcessName"].asString(), "unkown");
}

TEST(AppInfoManagerHelperProcesses, NoProcessesGiveAnEmptyList) {
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setProcesses({});
  const platform::ScopedSystemSource installed(fake);
  EXPECT_EQ(AppInfoManagerHelper::getRunningProcesses().size(), 0u);
}

// The application object is shared by the whole process, so it is reset both before and after each
// test; otherwise the schemes set here would still be installed for later tests.
class AppInfoManagerHelperSchemes : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Application::shared().reset();
    platform::ui::Application::shared().setInstalledURLSchemes({"second", "lone"});
  }
  void TearDown() override { platform::ui::Application::shared().reset(); }
};

// The order inside the comma-separated text decides, not the order of installation. In
// "first,second" the first name does not open, so the answer is "second"; in "second,lone" both
// open and the earlier one wins. With no match the answer is nullopt.
TEST_F(AppInfoManagerHelperSchemes, AnswersTheFirstSchemeThatOpens) {
  struct Case {
    const char* schemes;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"first,second", "second"}, {"second,lone", "second"}, {"first,third", std::nullopt},
      {"lone", "lone"},           {"missing", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppInfoManagerHelper::isExistApp(c.schemes), c.expected) << c.schemes;
  }
}

// A library entry is answered from its "url" text by the same rule: "nope" does not open, so
// "lone" is returned. An entry that has a name but no "url" gives nullopt instead of failing.
TEST_F(AppInfoManagerHelperSchemes, LibraryEntryUsesItsUrl) {
  const Value entry = Value::Dictionary{{"url", "nope,lone"}, {"proname", "Lone"}};
  EXPECT_EQ(AppInfoManagerHelper::isExistAppUsingLib(entry), "lone");
  EXPECT_EQ(AppInfoManagerHelper::isExistAppUsingLib(Value::Dictionary{{"proname", "Lone"}}),
            std::nullopt);
}

TEST(AppInfoManagerHelperText, AppKeys) {
  // The key is lower case and has each ".app" taken out, not just the last one: "a.APP.b.app"
  // loses both and leaves "a.b". A name without the suffix is only lowered.
  const std::pair<const char*, const char*> cases[] = {
      {"NotesPad.app", "notespad"},
      {"Natter", "natter"},
      {"a.APP.b.app", "a.b"},
      {"", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(AppInfoManagerHelper::toAppKey(name), key);
}

// Only a missing value and an empty string count as empty. The number 0 and an array without
// elements are real values, so callers that need text must still check the type themselves.
TEST(AppInfoManagerHelperText, NilOrEmpty) {
  EXPECT_TRUE(AppInfoManagerHelper::ZNNilOrEmpty(Value()));
  EXPECT_TRUE(AppInfoManagerHelper::ZNNilOrEmpty(Value(std::string())));
  EXPECT_FALSE(AppInfoManagerHelper::ZNNilOrEmpty(Value(int64_t{0})));
  EXPECT_FALSE(AppInfoManagerHelper::ZNNilOrEmpty(Value(std::string("x"))));
  EXPECT_FALSE(AppInfoManagerHelper::ZNNilOrEmpty(Value(Value::Array{})));
}

// The second argument selects lower-case hex digits, and false gives the same digest in upper
// case. The last check passes the length 7 explicitly, since a string built from the literal alone
// would already stop at the zero byte and prove nothing about the helper.
TEST(AppInfoManagerHelperText, Md5MatchesTheReferenceValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  for (const auto& [text, hex] : cases) {
    EXPECT_EQ(AppInfoManagerHelper::md5(text, true), hex) << text;
    std::string upper = hex;
    // The cast to unsigned char is needed because std::toupper has undefined behaviour for
    // negative values other than EOF, and plain char may be signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(AppInfoManagerHelper::md5(text, false), upper) << text;
  }
  // The text ends at its first zero byte.
  EXPECT_EQ(AppInfoManagerHelper::md5(std::string("abc\0def", 7), true),
            "900150983cd24fb0d6963f7d28e17f72");
}

TEST(AppInfoManagerHelperTime, DaysAndSeconds) {
  // With the clock set to the same instant as `now`, the elapsed times have known values.
  const platform::testing::ScopedVirtualClock clock(1'700'000'000.0);
  const platform::Date now{1'700'000'000.0};
  // 36 hours are 129600 seconds, and divided by 86400 that makes 1.5; the fraction of a day is
  // kept.
  EXPECT_DOUBLE_EQ(AppInfoManagerHelper::daysSinceFrom(now.addingTimeInterval(-36 * 3600)), 1.5);
  EXPECT_DOUBLE_EQ(AppInfoManagerHelper::sinceFrom(now.addingTimeInterval(-90)), 90);
  EXPECT_DOUBLE_EQ(AppInfoManagerHelper::daysSinceFromSecondsSince1970(1'700'000'000.0 - 86400),
                   1.0);
  // The result is the first date minus the second, so a second date 30 seconds later gives -30.
  EXPECT_DOUBLE_EQ(AppInfoManagerHelper::diff(now, now.addingTimeInterval(30)), -30);
}

// The name is built as prefix, whole seconds, process id and a run of digits, joined by
// underscores. The clock reads 1700000123.75 and the name carries 1700000123, so the fraction is
// dropped.
TEST(AppInfoManagerHelperTime, TempNameCarriesSecondsAndPid) {
  const platform::testing::ScopedVirtualClock clock(1'700'000'123.75);
  const std::string name = AppInfoManagerHelper::tempName("lupkg");
  const std::string prefix = "lupkg_1700000123_" + std::to_string(getpid()) + "_";
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test. It has to be an ASSERT, because substr below throws when the name is shorter than the
  // prefix.
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  const std::string random = name.substr(prefix.size());
  ASSERT_FALSE(random.empty());
  EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos) << name;
}

// Ascending means that the first argument sorts ahead. The larger "l" wins, and "ph" is looked at
// only when "l" is equal. A missing key counts as 0: {"ph": 0.1} ties with {"l": 0, "ph": 0.2} on
// level and then loses, 0.1 against 0.2. Text that is no number, such as "abc", also counts as 0.
TEST(AppInfoManagerHelperOrder, LargerLevelThenLargerPhFirst) {
  struct Case {
    Value a, b;
    ComparisonResult expected;
  };
  const Case cases[] = {
      {Value::Dictionary{{"l", 3}}, Value::Dictionary{{"l", 1}}, ComparisonResult::Ascending},
      {Value::Dictionary{{"l", 1}}, Value::Dictionary{{"l", 3}}, ComparisonResult::Descending},
      {Value::Dictionary{{"l", 2}, {"ph", 0.5}}, Value::Dictionary{{"l", 2}, {"ph", 0.25}},
       ComparisonResult::Ascending},
      {Value::Dictionary{{"ph", 0.1}}, Value::Dictionary{{"l", 0}, {"ph", 0.2}},
       ComparisonResult::Descending},
      {Value::Dictionary{}, Value::Dictionary{{"l", 0}, {"ph", 0.0}}, ComparisonResult::Same},
      // Numbers stored as text count by their value.
      {Value::Dictionary{{"l", "4"}}, Value::Dictionary{{"l", 3}}, ComparisonResult::Ascending},
      {Value::Dictionary{{"l", 1}, {"ph", "0.75"}}, Value::Dictionary{{"l", 1}, {"ph", 0.5}},
       ComparisonResult::Ascending},
      {Value::Dictionary{{"l", "abc"}}, Value::Dictionary{}, ComparisonResult::Same},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(compareAppInfo(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
  }
}

TEST(AppInfoManagerHelperPaths, DocumentsAndDownloadFolder) {
  const platform::testing::ScopedSandbox sandbox;
  EXPECT_EQ(AppInfoManagerHelper::getCachePath("applist.cache"),
            platform::Sandbox::documents() / "applist.cache");
  // The call also creates the folder, as the is_directory check below shows, so callers can place
  // files in it directly.
  const fs::path dir = AppInfoManagerHelper::GetDownloadDir();
  EXPECT_EQ(dir, platform::Sandbox::documents() / "urllib");
  EXPECT_TRUE(fs::is_directory(dir));
}

// The filter is looked up in the main bundle and read anew on each call, so the same name gives
// different answers as the file changes. Only a property list with a dictionary at its root is
// accepted: a missing file, an array root and plain text each give nullopt.
TEST(AppInfoManagerHelperPaths, SystemFilterComesFromTheBundle) {
  const platform::testing::ScopedTempDir dir;
  platform::Bundle::setMainPath(dir.path());
  EXPECT_EQ(AppInfoManagerHelper::loadProc_System_Filter_lib(), std::nullopt);

  dir.write("sysproc_filter_to_show.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>SpringBoard</key><string>1</string></dict></plist>");
  const auto filter = AppInfoManagerHelper::loadProc_System_Filter_lib();
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ((*filter)["SpringBoard"].asString(), "1");

  dir.write("sysproc_filter_to_show.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/>"
            "</plist>");
  EXPECT_EQ(AppInfoManagerHelper::loadProc_System_Filter_lib(), std::nullopt);
  dir.write("sysproc_filter_to_show.plist", "not a list");
  EXPECT_EQ(AppInfoManagerHelper::loadProc_System_Filter_lib(), std::nullopt);
  // The main bundle path is global, while the temporary folder it points to belongs to this test.
  platform::Bundle::setMainPath({});
}

// A zip with one symbolic link entry, which the in-memory builder cannot make.
bool writeZipWithLink(const fs::path& path, const char* name, const char* target) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  zip_fileinfo info{};
  // For Unix archives the upper 16 bits of the external attributes hold the file mode, so the link
  // type and its permissions are shifted there.
  info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
  // The value 3 << 8 | 20 puts 3 (Unix) in the high byte as the creating system and 20 (zip
  // version 2.0) in the low byte. It is the creating system that tells a reader to interpret the
  // attributes as a Unix mode. Method 0 stores the data uncompressed.
  bool ok = zipOpenNewFileInZip4_64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    3 << 8 | 20, 0, 0) == ZIP_OK;
  // A link's target path is stored as the data of its entry, without a terminating zero.
  ok = ok && zipWriteInFileInZip(zip, target, static_cast<unsigned>(strlen(target))) == ZIP_OK;
  // The call stands to the left of `&& ok`, so the entry is closed even after a failed write; the
  // next line closes the archive in the same way.
  ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

class AppInfoManagerHelperPackage : public ::testing::Test {
 protected:
  // The archive goes to the same path each time and replaces the one before. A failed build is
  // reported with EXPECT, because ASSERT cannot be used in a function that returns a value.
  fs::path zipOf(const std::vector<platform::ZipEntry>& entries) {
    const auto bytes = platform::makeZip(entries);
    EXPECT_TRUE(bytes.has_value());
    return write("in/pkg.zip", bytes.value_or(""));
  }
  // Parent folders are made first, since an ofstream does not create them. The stream is a
  // temporary that is flushed and closed at the end of its statement, so the file is complete when
  // the path is returned.
  fs::path write(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((sandbox_.path() / relative).parent_path());
    std::ofstream(sandbox_.path() / relative, std::ios::binary) << bytes;
    return sandbox_.path() / relative;
  }
  // A file that cannot be opened reads as an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Nothing may be left behind in tmp/ nor beside the sandbox's folders.
  void expectTmpEmpty() {
    // With the error_code overloads a file system error does not throw out of the test. A
    // temporary folder that does not exist counts as empty.
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(platform::Sandbox::tmp(), ec) ||
                fs::is_empty(platform::Sandbox::tmp(), ec));
  }
  bool escaped() const { return fs::exists(sandbox_.path().parent_path() / "escaped.plist"); }

  // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
  platform::testing::ScopedSandbox sandbox_;
};

// The rows with a bad path also contain a good "lib.plist" at the top level, so it is the path
// that causes the refusal. "a/../../escaped.plist" steps into one folder and out of two, which
// leaves "../escaped.plist". The good package shows that other files and folder entries do no
// harm.
TEST_F(AppInfoManagerHelperPackage, RefusesOrInstallsEachPackage) {
  struct Case {
    const char* what;
    std::vector<platform::ZipEntry> entries;
    bool installs;
  };
  const std::string plist = "<plist><dict/></plist>";
  const Case cases[] = {
      {"absolute path", {{"/tmp/abs.plist", plist}, {"lib.plist", plist}}, false},
      {"parent step", {{"lib.plist", plist}, {"../escaped.plist", plist}}, false},
      {"hidden parent step", {{"a/../../escaped.plist", plist}, {"lib.plist", plist}}, false},
      {"backslash", {{"..\\escaped.plist", plist}, {"lib.plist", plist}}, false},
      {"no property list", {{"readme.txt", "hi"}, {"sub/", ""}}, false},
      {"property list only in a folder", {{"sub/lib.plist", plist}}, false},
      {"good package", {{"notes.txt", "x"}, {"sub/", ""}, {"lib.plist", plist}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dest = sandbox_.path() / "Documents" / "urllib" / "lib.plist";
    std::error_code ec;
    // A file installed by an earlier row would otherwise make a refused package look installed.
    fs::remove(dest, ec);
    const fs::path zip = zipOf(c.entries);
    EXPECT_EQ(AppInfoManagerHelper::extractPkg(zip, dest), c.installs);
    EXPECT_EQ(fs::exists(dest), c.installs);
    if (c.installs) {
      EXPECT_EQ(read(dest), plist);
    }
    EXPECT_FALSE(escaped());
    expectTmpEmpty();
  }
}

// The entry bears the accepted name "lib.plist", so its link type is what has to stop it. The
// destination starts with known content to show that the refusal comes before the old file is
// touched.
TEST_F(AppInfoManagerHelperPackage, RefusesASymbolicLinkBeforeWritingAnything) {
  const fs::path zip = sandbox_.path() / "link.zip";
  ASSERT_TRUE(writeZipWithLink(zip, "lib.plist", "/etc/passwd"));
  const fs::path dest = write("Documents/lib.plist", "old");
  EXPECT_FALSE(AppInfoManagerHelper::extractPkg(zip, dest));
  EXPECT_EQ(read(dest), "old");
  expectTmpEmpty();
}

TEST_F(AppInfoManagerHelperPackage, DamagedZipLeavesTheDestination) {
  const auto bytes = platform::makeZip({{"lib.plist", std::string(4000, 'p')}});
  ASSERT_TRUE(bytes.has_value());
  const fs::path dest = write("Documents/lib.plist", "old");
  // A zip keeps its central directory at the end, so the first half of the bytes no longer has
  // one.
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", bytes->substr(0, bytes->size() / 2)},
      {"not a zip", "hello"},
      {"empty", ""},
  };
  for (const auto& [what, data] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(AppInfoManagerHelper::extractPkg(write("in/bad.zip", data), dest));
    EXPECT_EQ(read(dest), "old");
    expectTmpEmpty();
  }
  EXPECT_FALSE(AppInfoManagerHelper::extractPkg(sandbox_.path() / "missing.zip", dest));
}

TEST_F(AppInfoManagerHelperPackage, CorruptedDataFailsTheCheckAndKeepsTheOldFile) {
  std::string bytes = *platform::makeZip({{"lib.plist", std::string(4000, 'p')}});
  // Flip a byte inside the deflated data, past the 30-byte local header and the name.
  bytes[30 + 9 + 5] ^= 0x55;
  const fs::path dest = write("Documents/lib.plist", "old");
  EXPECT_FALSE(AppInfoManagerHelper::extractPkg(write("in/bad.zip", bytes), dest));
  EXPECT_EQ(read(dest), "old");
  expectTmpEmpty();
}

// One package is installed twice: into folders that do not exist yet, and over an existing file.
// The entry is called "lib.plist", yet the second result is "old.plist", so the destination path
// decides the final name.
TEST_F(AppInfoManagerHelperPackage, ReplacesTheOldFileAndCreatesMissingFolders) {
  const fs::path zip = zipOf({{"lib.plist", "new"}});
  const fs::path fresh = sandbox_.path() / "Documents" / "a" / "b" / "lib.plist";
  EXPECT_TRUE(AppInfoManagerHelper::extractPkg(zip, fresh));
  EXPECT_EQ(read(fresh), "new");

  const fs::path old = write("Documents/old.plist", "old");
  EXPECT_TRUE(AppInfoManagerHelper::extractPkg(zip, old));
  EXPECT_EQ(read(old), "new");
  // The moved-aside copy is gone: only the installed file is left in Documents.
  size_t files = 0;
  // The iterator does not descend, so the file installed under a/b is not counted, and the folder
  // "a" is no regular file.
  for (const auto& entry : fs::directory_iterator(old.parent_path())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 1u);
  expectTmpEmpty();
}

TEST_F(AppInfoManagerHelperPackage, FailedFinalMoveKeepsTheOldFile) {
  const fs::path zip = zipOf({{"lib.plist", "new"}});
  // The destination's parent is a file, so no folder can be made there and the move fails.
  const fs::path blocker = write("Documents/blocker", "x");
  EXPECT_FALSE(AppInfoManagerHelper::extractPkg(zip, blocker / "lib.plist"));
  EXPECT_EQ(read(blocker), "x");
  expectTmpEmpty();
}

}  // namespace
}  // namespace tidora
