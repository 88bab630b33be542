// The framework object's client information: a line about the app and the device, sealed with
// the built-in certificate's RSA key.
#include <fmt/core.h>

#include "publish/ZNCommon/Extensions/Base64.h"
#include "src/common/ClientInfoCertificate.h"
#include "src/common/NSString+ZNApp.h"
#include "src/common/ZNApp.h"

namespace tidora {

namespace {

constexpr int kNoPadding = 0;
constexpr int kPkcs1Padding = 1;
constexpr size_t kPkcs1Overhead = 11;

std::string base64(std::span<const uint8_t> bytes) {
  // The buffer takes its size from Base64EncodedLength(), and the count the encoder returns then
  // trims the text to what was written.
  std::string text(Base64EncodedLength(bytes.size()), '\0');
  text.resize(Base64EncodeBytes(bytes, text));
  return text;
}

}  // namespace

// Encrypts `data` block by block and joins the results in input order. With a 256-byte key, 600
// bytes are cut into 256, 256 and 88 without padding, or into 245, 245 and 110 with PKCS1. Empty
// input skips the loop and gives empty data, not nullopt.
std::optional<platform::Data> ZNApp::RSAEncryptDataWithPublicKey(std::span<const uint8_t> data,
                                                                 const platform::RsaPublicKey& key,
                                                                 int padding) {
  const size_t blockSize = key.blockSize();
  size_t plainBlock = 0;
  platform::RsaPadding rsaPadding;
  if (padding == kNoPadding) {
    plainBlock = blockSize;
    rsaPadding = platform::RsaPadding::None;
  } else if (padding == kPkcs1Padding && blockSize > kPkcs1Overhead) {
    // The branch condition keeps this at 1 or more, so the subtraction cannot wrap and the loop
    // below moves forward.
    plainBlock = blockSize - kPkcs1Overhead;
    rsaPadding = platform::RsaPadding::PKCS1;
  } else {
    return std::nullopt;
  }
  platform::Data sealed;
  for (size_t at = 0; at < data.size(); at += plainBlock) {
    std::span<const uint8_t> block = data.subspan(at, std::min(plainBlock, data.size() - at));
    // Declared outside the `if` because `block` may point into it until encrypt() has run.
    platform::Data padded;
    if (rsaPadding == platform::RsaPadding::None && block.size() < blockSize) {
      // Without padding a block is a number below the modulus; a short one stands for itself.
      padded.assign(blockSize - block.size(), 0);
      padded.insert(padded.end(), block.begin(), block.end());
      block = padded;
    }
    const platform::RsaResult result = key.encrypt(block, rsaPadding);
    // One failed block discards the blocks before it, so a caller gets the whole result or
    // nothing.
    if (!result.ok()) return std::nullopt;
    sealed.insert(sealed.end(), result.bytes.begin(), result.bytes.end());
  }
  return sealed;
}

std::string ZNApp::sealClientInfo(std::string_view plain, std::span<const uint8_t> certificate) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(plain.data()),
                                       plain.size());
  if (const auto key = platform::RsaPublicKey::fromCertificate(certificate)) {
    if (const auto sealed = RSAEncryptDataWithPublicKey(bytes, *key, kNoPadding)) {
      return "e=1;" + base64(*sealed);
    }
  }
  return "e=0;" + base64(bytes);
}

std::string ZNApp::clientInfoText() {
  // Text values are URL-encoded so that a '&' or '=' inside one cannot split the pairs; the id and
  // the channel are plain numbers.
  return fmt::format(
      "aname={}&aid={}&achannel={}&aversion={}&did={}&dname={}&dmodel={}&dversion={}"
      "&dlang={}&dlocale={}",
      URLEncodedString(appInternalName_), appId_, appChannel_, URLEncodedString(appVersion_),
      URLEncodedString(deviceID()), URLEncodedString(machineName()),
      URLEncodedString(deviceModel()), URLEncodedString(systemVersion()),
      URLEncodedString(currentLanguage()), URLEncodedString(currentLocale()));
}

const std::string& ZNApp::getClientInfo() {
  // Built on the first call and then kept, so a later change of language does not show while
  // clientInfo_ is set. initialize() has to run first: it fills in the app's name, id, channel and
  // version, and an earlier call would keep the unfilled ones.
  if (!clientInfo_) clientInfo_ = sealClientInfo(clientInfoText(), kClientInfoCertificate);
  return *clientInfo_;
}

}  // namespace tidora
