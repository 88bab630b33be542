// The framework object's language entries, hosted addresses, new-version check and client
// information.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "platform/crypto/OpenSslHandles.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "publish/ZNCommon/Extensions/Base64.h"
#include "src/common/ClientInfoCertificate.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::FakeResponse;
using platform::Value;

// Turns a value into the text of an XML property list. The serializer's result is dereferenced
// unchecked, so callers must pass values that a property list can hold.
std::string plistText(const Value& value) {
  const auto bytes = platform::serializePropertyList(value, platform::PlistFormat::Xml);
  return std::string(bytes->begin(), bytes->end());
}

// The lookup goes from the whole language name to its first part and then to "default", and gives
// null when none of them is there.
TEST(ZNAppLanguageTest, TheEntryOfTheLanguageElseItsFirstPartElseDefault) {
  const Value messages = Value::Dictionary{
      {"zh-Hans", "simplified"}, {"zh", "chinese"}, {"pt", "portuguese"}, {"default", "other"}};
  struct Case {
    const char* language;
    Value expected;
  };
  // "zh-Hant-HK" is no key, so the part before the first dash, "zh", decides and gives "chinese".
  // "pt_BR" shows that an underscore ends the first part as well. "-zh" has an empty first part
  // and therefore falls to "default".
  const Case cases[] = {
      {"zh-Hans", Value("simplified")}, {"en", Value("other")},
      {"zh-Hant-HK", Value("chinese")}, {"zh-Hant", Value("chinese")},
      {"pt_BR", Value("portuguese")},   {"pt-BR_x", Value("portuguese")},
      {"-zh", Value("other")},          {"", Value("other")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZNApp::languageEntry(messages, c.language), c.expected) << c.language;
  }
  EXPECT_TRUE(ZNApp::languageEntry(Value::Dictionary{{"ja", "x"}}, "en").isNull());
  // A value that is no dictionary has no entries, even when its own text happens to be "default".
  EXPECT_TRUE(ZNApp::languageEntry(Value("default"), "en").isNull());
}

// A bundle whose znapp.info names the new-version manifest of a fake server, and a delegate that
// records what it is told.
class ZNAppNewVersionTest : public ::testing::Test {
 protected:
  // The bundle's files and its path have to be in place before initialize(), because the app id 42
  // and the version 2.3.1 that the cases count on come from znapp.info. The delegate is set last,
  // and no check runs before that.
  ZNAppNewVersionTest() {
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    bundle_.write("Info.plist", plistText(Value::Dictionary{{"CFBundleVersion", "2.3.1.7"}}));
    bundle_.write("znapp.info",
                  plistText(Value::Dictionary{{"appid", 42},
                                              {"appversion", "2.3.1"},
                                              {"checknewversion", server_.url("/new.plist")}}));
    platform::Bundle::setMainPath(bundle_.path());
    // Joins the three parts with bars so that a case can compare one string. An empty note shows
    // as two bars in a row, as in "2.3.10||" followed by the address.
    delegate_->newVersionAvailable = [this](const std::string& version, const std::string& note,
                                            const std::string& url) {
      told_.push_back(version + "|" + note + "|" + url);
    };
    app_.initialize();
    app_.setDelegate(delegate_);
  }
  // The network override and the main bundle path are process-wide, so they must not outlive the
  // fixture. This body runs before the members are destroyed, so the path is cleared while the
  // temporary folder still exists.
  ~ZNAppNewVersionTest() override {
    platform::Bundle::setMainPath({});
    platform::Reachability::setOverride(std::nullopt);
  }

  void serve(const Value& manifest, int status = 200) {
    // The text is built here and captured by value, because the handler runs for requests that
    // come after serve() has returned.
    const std::string body = plistText(manifest);
    server_.route("GET", "/new.plist",
                  [body, status](const FakeRequest&) { return FakeResponse::text(body, status); });
  }

  // One check as the heart beat starts it, waited for on the main loop.
  std::vector<std::string> check() {
    told_.clear();
    // Counted before the check starts, since the request may arrive before the next statement
    // runs. A count taken later could include it, and the wait would then run its full ten
    // seconds.
    const size_t before = server_.requestCount();
    // True says that a check was started, not that a newer version was found. The cases that
    // announce nothing expect it too.
    EXPECT_TRUE(app_.tryCheckNewVersion());
    platform::RunLoop::main().runUntil([&] { return server_.requestCount() > before; }, 10);
    // The answer's hop to the main thread, when there is one, comes right after.
    platform::RunLoop::main().runUntil([&] { return !told_.empty(); }, 0.5);
    return told_;
  }

  // Members are built in this order and destroyed in reverse, so the framework object is created
  // after the sandbox and the virtual clock and is gone before the server and the bundle folder.
  platform::testing::ScopedSandbox sandbox_;
  // Virtual, so the wait for an announcement that does not come ends with the check's thread.
  platform::testing::ScopedVirtualClock clock_{1700000000};
  platform::testing::ScopedTempDir bundle_;
  platform::FakeServer server_;
  ZNApp app_;
  std::shared_ptr<ZNAppDelegate> delegate_ = std::make_shared<ZNAppDelegate>();
  std::vector<std::string> told_;
};

// The entry sits under "default", so it is found whatever language the machine uses. A null
// protocol leaves "protocolversion" out altogether, which is a different case from a wrong one.
Value newVersionManifest(Value protocol, Value::Dictionary entry) {
  Value manifest = Value::Dictionary{{"locale", Value::Dictionary{{"default", std::move(entry)}}}};
  if (!protocol.isNull()) manifest.set("protocolversion", std::move(protocol));
  return manifest;
}

TEST_F(ZNAppNewVersionTest, AnnouncesOnlyAHigherVersionOfProtocolOne) {
  const Value::Dictionary newer{
      {"version", "2.4"}, {"releasenote", "faster"}, {"updateurl", "http://u/"}};
  struct Case {
    const char* name;
    Value manifest;
    int status;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"higher", newVersionManifest("1", newer), 200, {"2.4|faster|http://u/"}},
      {"no protocol", newVersionManifest(Value(), newer), 200, {"2.4|faster|http://u/"}},
      {"by number",
       newVersionManifest("1", {{"version", "2.3.10"}}),
       200,
       {"2.3.10||" + ZNApp::iTunesUrlForAppId(42)}},
      {"the same", newVersionManifest("1", {{"version", "2.3.1.0"}}), 200, {}},
      {"lower", newVersionManifest("1", {{"version", "2.2.9"}}), 200, {}},
      {"protocol 2", newVersionManifest("2", newer), 200, {}},
      {"protocol as a number", newVersionManifest(1, newer), 200, {}},
      {"no version", newVersionManifest("1", {{"releasenote", "x"}}), 200, {}},
      {"no entry", Value::Dictionary{{"locale", Value::Dictionary{{"ja", newer}}}}, 200, {}},
      {"error page", newVersionManifest("1", newer), 404, {}},
      {"no dictionary", Value::Array{newVersionManifest("1", newer)}, 200, {}},
  };
  for (const Case& c : cases) {
    serve(c.manifest, c.status);
    EXPECT_EQ(check(), c.told) << c.name;
  }
}

TEST_F(ZNAppNewVersionTest, NothingWithoutNetworkOrWithoutADelegateThatListens) {
  // Version 9 would be announced under normal conditions, so the silence below comes from the
  // network state and the missing listener alone.
  serve(newVersionManifest("1", {{"version", "9"}}));
  platform::Reachability::setOverride(platform::NetworkStatus::NotReachable);
  EXPECT_FALSE(app_.tryCheckNewVersion());
  // Without a network the check is refused before it sends anything, rather than failing on a
  // request.
  EXPECT_EQ(server_.requestCount(), 0u);

  platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
  delegate_->newVersionAvailable = nullptr;
  EXPECT_TRUE(app_.checkNewVersion_Work());  // found, and told to nobody
  // The condition never holds, so the loop runs for its whole timeout and an announcement queued
  // for the main thread would arrive before told_ is examined.
  platform::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(told_.empty());
}

TEST_F(ZNAppNewVersionTest, AddressesOfTheBundlesHostsFollowTheConfiguredHosts) {
  bundle_.write("hosts.plist", plistText(Value::Dictionary{{"service", "http://service.invalid"},
                                                           {"push", "http://push.invalid/"}}));
  platform::HostRoles& roles = platform::HostRoles::shared();
  // The shared roles may hold the hosts of an earlier bundle, so they are read again now that
  // hosts.plist is written.
  roles.reload();
  roles.setOverride("service", "http://127.0.0.1:9/");
  struct Case {
    const char* url;
    const char* hosted;
  };
  // Only the configured start of the address is exchanged and the path stays. The host must match
  // as a whole: "service.invalidity" merely begins with the same letters, and the https address
  // differs in its scheme, so both come back unchanged.
  const Case cases[] = {
      {"http://service.invalid/znapp/a.plist", "http://127.0.0.1:9/znapp/a.plist"},
      {"http://service.invalid", "http://127.0.0.1:9/"},
      {"http://service.invalidity/a", "http://service.invalidity/a"},
      {"https://service.invalid/a", "https://service.invalid/a"},
      {"http://push.invalid/a", "http://push.invalid/a"},  // configured as in the bundle
      {"http://elsewhere/a", "http://elsewhere/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZNApp::hostedUrl(c.url), c.hosted) << c.url;
  roles.clearOverride("service");
  roles.reload();
}

// A key pair and a self-signed certificate for its public half.
struct Identity {
  platform::EvpPkeyPtr key;
  platform::Data certificate;
};

Identity makeIdentity() {
  // A 1024-bit key makes RSA blocks of 128 bytes, the size that unseal() and the expected lengths
  // below are built on.
  platform::EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{1024}));
  platform::X509Ptr cert(X509_new());
  // The field counts from zero, so 2 stands for X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("client info test"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it.
  EXPECT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
  // With a null target i2d_X509 only returns the length. The second call writes and moves the
  // pointer it is given past the end, hence the separate cursor.
  platform::Data der(static_cast<size_t>(i2d_X509(cert.get(), nullptr)));
  unsigned char* cursor = der.data();
  i2d_X509(cert.get(), &cursor);
  return {std::move(key), std::move(der)};
}

platform::Data fromBase64(std::string_view text) {
  // The buffer takes the largest size the text can decode to and is then cut to the count actually
  // written.
  platform::Data bytes(Base64DecodedLength(text.size()));
  bytes.resize(Base64DecodeBytes(text, bytes));
  return bytes;
}

// Each block opened with the private key and raw RSA, the zeros in front of the text dropped.
std::string unseal(EVP_PKEY* key, const platform::Data& sealed) {
  std::string plain;
  for (size_t at = 0; at + 128 <= sealed.size(); at += 128) {
    platform::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    EXPECT_GT(EVP_PKEY_decrypt_init(ctx.get()), 0);
    EXPECT_GT(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 0);
    platform::Data block(128);
    size_t size = block.size();
    EXPECT_GT(EVP_PKEY_decrypt(ctx.get(), block.data(), &size, sealed.data() + at, 128), 0);
    // Raw RSA returns all 128 bytes of a block. A last block of 44 bytes of text comes back behind
    // 84 zeros, which are skipped here. This works as long as no block of the text itself begins
    // with a zero byte.
    size_t first = 0;
    while (first < size && block[first] == 0) ++first;
    plain.append(block.begin() + static_cast<long>(first), block.begin() + static_cast<long>(size));
  }
  return plain;
}

TEST(ZNAppClientInfoTest, TheTestKeyOpensWhatTheCertificateSealed) {
  const Identity identity = makeIdentity();
  // 300 bytes: two whole blocks and a short one.
  std::string plain;
  // The running number makes the blocks differ, so blocks in the wrong order would be noticed. The
  // text is ASCII, which keeps each block below the modulus, as raw RSA requires.
  for (int i = 0; plain.size() < 300; ++i) plain += "aname=tidora&aid=" + std::to_string(i) + "&";
  plain.resize(300);

  const std::string info = ZNApp::sealClientInfo(plain, identity.certificate);
  ASSERT_TRUE(info.starts_with("e=1;")) << info.substr(0, 10);
  platform::Data sealed = fromBase64(std::string_view(info).substr(4));
  sealed.resize(3 * 128);  // the unpadded Base64 of 384 bytes decodes to two zero bytes more
  EXPECT_EQ(unseal(identity.key.get(), sealed), plain);

  // A damaged certificate leaves the text unsealed.
  platform::Data damaged = identity.certificate;
  damaged.resize(damaged.size() / 2);
  const std::string open = ZNApp::sealClientInfo("aname=x", damaged);
  // Base64 without padding: the last byte is completed with zero bits to a whole group.
  EXPECT_EQ(open, "e=0;YW5hbWU9eAAA");
  EXPECT_EQ(ZNApp::sealClientInfo("aname=x", {}), "e=0;YW5hbWU9eAAA");
}

TEST(ZNAppClientInfoTest, BlocksByPadding) {
  const Identity identity = makeIdentity();
  const auto key = platform::RsaPublicKey::fromCertificate(identity.certificate);
  ASSERT_TRUE(key);
  // Unpadded, 240 bytes need two blocks of 128 and give 256 bytes. With padding 1 less text fits
  // into a block, so three are needed and 384 bytes come out. Other padding numbers give no
  // result.
  const platform::Data data(240, 'x');
  struct Case {
    int padding;
    std::optional<size_t> size;
  };
  for (const Case& c :
       {Case{0, 256}, Case{1, 384}, Case{2, std::nullopt}, Case{-1, std::nullopt}}) {
    const auto sealed = ZNApp::RSAEncryptDataWithPublicKey(data, *key, c.padding);
    EXPECT_EQ(sealed ? std::optional<size_t>(sealed->size()) : std::nullopt, c.size) << c.padding;
  }
  // Empty input is a success with empty output, distinct from the missing result of an unknown
  // padding.
  EXPECT_EQ(ZNApp::RSAEncryptDataWithPublicKey({}, *key, 0), platform::Data{});
}

TEST_F(ZNAppNewVersionTest, TheClientInformationDescribesTheAppAndIsSealedOnce) {
  EXPECT_EQ(kClientInfoCertificate.size(), 692u);
  EXPECT_TRUE(platform::RsaPublicKey::fromCertificate(kClientInfoCertificate));
  // Fixes the language, so that the dlang field does not depend on the machine.
  platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{"zh-Hans"});
  const std::string text = app_.clientInfoText();
  EXPECT_TRUE(text.starts_with("aname=&aid=42&achannel=0&aversion=2.3.1&did=")) << text;
  EXPECT_NE(text.find("&dlang=zh-Hans&dlocale="), std::string::npos) << text;
  const std::string& info = app_.getClientInfo();
  EXPECT_TRUE(info.starts_with("e=1;"));
  // The sealed text is kept in the object and handed out by reference, so both calls name the same
  // string.
  EXPECT_EQ(&app_.getClientInfo(), &info);
}

}  // namespace
}  // namespace tidora
