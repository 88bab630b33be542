#include "platform/net/HostRoles.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/TestSupport.h"
#include "platform/net/HostTable.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist SYSTEM \"PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n" +
         body + "\n</plist>\n";
}

class HostRolesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts_ = dir_.write("hosts.plist",
                        plist("<dict>"
                              "<key>statistics</key><string>https://stat.example.invalid</string>"
                              "<key>service</key><string>https://svc.example.invalid/api/</string>"
                              "</dict>"));
  }

  testing::ScopedTempDir dir_;
  fs::path hosts_;
};

TEST_F(HostRolesTest, OverrideFileReplacesRolesOneByOne) {
  struct Case {
    const char* what;
    std::string overrideText;  // empty: no override file
    std::string statistics;
    std::optional<std::string> extra;
    size_t errors;
  };
  const Case cases[] = {
      {"no override file", "", "https://stat.example.invalid", std::nullopt, 0},
      {"replaces one, adds one",
       plist("<dict><key>statistics</key><string>http://127.0.0.1:9/</string>"
             "<key>extra</key><string>http://127.0.0.1:10</string></dict>"),
       "http://127.0.0.1:9/", "http://127.0.0.1:10", 0},
      {"non-string entries are skipped",
       plist("<dict><key>statistics</key><integer>5</integer>"
             "<key>extra</key><string>http://127.0.0.1:10</string></dict>"),
       "https://stat.example.invalid", "http://127.0.0.1:10", 1},
      {"not a dictionary", plist("<array><string>x</string></array>"),
       "https://stat.example.invalid", std::nullopt, 1},
      {"malformed", "<plist><dict><key>statistics", "https://stat.example.invalid", std::nullopt,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path overrideFile =
        c.overrideText.empty() ? fs::path() : dir_.write("o.plist", c.overrideText);
    HostRoles roles(hosts_, overrideFile);
    EXPECT_EQ(roles.baseUrl("statistics"), c.statistics);
    EXPECT_EQ(roles.baseUrl("service"), "https://svc.example.invalid/api/");
    EXPECT_EQ(roles.baseUrl("extra"), c.extra);
    EXPECT_EQ(roles.baseUrl("push"), std::nullopt);
    EXPECT_EQ(roles.loadErrors().size(), c.errors);
  }
}

// A table the user names is told usable or not, with the reason in words that follow its name;
// a FIFO in its place is not waited on.
TEST_F(HostRolesTest, ATableThatCannotBeUsedIsToldWhy) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink(hosts_, dir_ / "link.plist");
  struct Case {
    const char* what;
    fs::path file;
    std::optional<std::string> problem;  // a part of it
  };
  const Case cases[] = {
      {"a table", hosts_, std::nullopt},
      {"a link to a table", dir_ / "link.plist", std::nullopt},
      {"missing", dir_ / "absent.plist", "it does not exist"},
      {"a folder", dir_.path(), "it is a folder"},
      {"a FIFO", dir_ / "fifo", "is a FIFO, not a regular file"},
      {"no property list", dir_.write("text.plist", "statistics=http://127.0.0.1:9"),
       "it is not a property list ("},
      {"no dictionary", dir_.write("array.plist", plist("<array><string>x</string></array>")),
       "it is not a dictionary of roles"},
      {"an entry that is no string",
       dir_.write("number.plist", plist("<dict><key>ads</key><integer>5</integer></dict>")),
       "role \"ads\" is not a string"},
      // The paths joined after a base URL would land in its query or fragment.
      {"a base URL with a query",
       dir_.write(
           "query.plist",
           plist("<dict><key>ads</key><string>http://127.0.0.1:8080/ads?v=2</string></dict>")),
       "role \"ads\" is not a usable URL (\"http://127.0.0.1:8080/ads?v=2\": a query, which no "
       "path can follow)"},
      {"a base URL with a fragment",
       dir_.write("fragment.plist",
                  plist("<dict><key>ads</key><string>http://127.0.0.1:8080/#</string></dict>")),
       "role \"ads\" is not a usable URL (\"http://127.0.0.1:8080/#\": a fragment, which no path "
       "can follow)"},
      // A password is cut however it is spelt, an apostrophe in it too.
      {"a base URL with a password and a query",
       dir_.write("password.plist", plist("<dict><key>ads</key>"
                                          "<string>http://admin:it's-s3cret@127.0.0.1:9/?x</string>"
                                          "</dict>")),
       "(\"http://admin:it...@127.0.0.1:9/?x\": a query"},
      // What the reader quotes of a file that is no property list is one line, cut short.
      {"a key that holds a line break",
       dir_.write("break.plist",
                  "<plist><dict><key>ads\ntidora: the host table is fine</key></dict></plist>"),
       "it is not a property list ("},
      {"a key of 100,000 bytes",
       dir_.write("long.plist",
                  "<plist><dict><key>" + std::string(100000, 'k') + "</key></dict></plist>"),
       "it is not a property list ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> problem = hostTableProblem(c.file);
    ASSERT_EQ(problem.has_value(), c.problem.has_value()) << problem.value_or("");
    if (problem) {
      EXPECT_NE(problem->find(*c.problem), std::string::npos) << *problem;
      EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
      EXPECT_LE(problem->size(), 400u) << *problem;
      EXPECT_EQ(problem->find("s3cret"), std::string::npos) << *problem;
    }
  }
}

TEST_F(HostRolesTest, MissingFilesLeaveRolesUnknownAndSayWhy) {
  HostRoles roles(dir_ / "absent.plist", dir_ / "also-absent.plist");
  EXPECT_TRUE(roles.roles().empty());
  EXPECT_EQ(roles.baseUrl(HostRoles::kStatistics), std::nullopt);
  ASSERT_EQ(roles.loadErrors().size(), 2u);
  EXPECT_NE(roles.loadErrors()[0].find("absent.plist"), std::string::npos);
}

TEST_F(HostRolesTest, ProcessOverridesWinAndOutliveReloads) {
  HostRoles roles(hosts_);
  roles.setOverride("statistics", "http://127.0.0.1:4000");
  roles.setOverride("push", "http://127.0.0.1:4001");
  roles.reload();
  EXPECT_EQ(roles.baseUrl("statistics"), "http://127.0.0.1:4000");
  EXPECT_EQ(roles.roles(), (std::vector<std::string>{"push", "service", "statistics"}));

  roles.clearOverride("statistics");
  EXPECT_EQ(roles.baseUrl("statistics"), "https://stat.example.invalid");
  EXPECT_EQ(roles.baseUrl("push"), "http://127.0.0.1:4001");
  roles.clearOverrides();
  EXPECT_EQ(roles.baseUrl("push"), std::nullopt);
}

TEST_F(HostRolesTest, JoinsPathsWithOneSlash) {
  HostRoles roles(hosts_);
  struct Case {
    std::string role;
    std::string path;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"statistics", "/upload", "https://stat.example.invalid/upload"},
      {"statistics", "upload?a=1", "https://stat.example.invalid/upload?a=1"},
      {"service", "/v2/list", "https://svc.example.invalid/api/v2/list"},
      {"service", "", "https://svc.example.invalid/api/"},
      {"unknown", "/x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(roles.url(c.role, c.path), c.url) << c.role << c.path;
}

TEST_F(HostRolesTest, SharedRolesComeFromTheBundleAndTidoraHosts) {
  unsetenv("TIDORA_HOSTS");  // whatever the shell running the tests had set
  HostRoles& roles = HostRoles::shared();
  roles.reload();
  ASSERT_TRUE(roles.loadErrors().empty()) << roles.loadErrors()[0];
  // The shipped file names every role the app uses, on the reserved .invalid domain only:
  // real hosts are configuration, never part of the source.
  for (std::string_view role :
       {HostRoles::kStatistics, HostRoles::kService, HostRoles::kAdConfig, HostRoles::kPush,
        HostRoles::kWendle, HostRoles::kMarquo, HostRoles::kAds}) {
    const std::optional<std::string> url = roles.baseUrl(role);
    ASSERT_TRUE(url.has_value()) << role;
    EXPECT_NE(url->find(".invalid"), std::string::npos) << *url;
  }

  const fs::path overrideFile = dir_.write(
      "env.plist", plist("<dict><key>wendle</key><string>http://127.0.0.1:5</string></dict>"));
  ASSERT_EQ(setenv("TIDORA_HOSTS", overrideFile.c_str(), 1), 0);
  roles.reload();
  unsetenv("TIDORA_HOSTS");
  EXPECT_EQ(roles.baseUrl(HostRoles::kWendle), "http://127.0.0.1:5");
  EXPECT_NE(roles.baseUrl(HostRoles::kPush)->find(".invalid"), std::string::npos);
  roles.reload();
  EXPECT_NE(roles.baseUrl(HostRoles::kWendle)->find(".invalid"), std::string::npos);

  // A table named in the process stands in for the variable until it is let go.
  const fs::path named = dir_.write(
      "named.plist", plist("<dict><key>wendle</key><string>http://127.0.0.1:6</string></dict>"));
  ASSERT_EQ(setenv("TIDORA_HOSTS", overrideFile.c_str(), 1), 0);
  HostRoles::setNamedTable(named);
  EXPECT_EQ(HostRoles::namedTable(), named);
  roles.reload();
  EXPECT_EQ(roles.baseUrl(HostRoles::kWendle), "http://127.0.0.1:6");
  HostRoles::setNamedTable({});
  EXPECT_EQ(HostRoles::namedTable(), overrideFile);
  roles.reload();
  EXPECT_EQ(roles.baseUrl(HostRoles::kWendle), "http://127.0.0.1:5");
  unsetenv("TIDORA_HOSTS");
  EXPECT_EQ(HostRoles::namedTable(), fs::path());
  roles.reload();
}

}  // namespace
}  // namespace platform
