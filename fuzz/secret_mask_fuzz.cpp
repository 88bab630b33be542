// The mask every printed line goes through. The input builds a line of credentials written in
// each form a line carries them (query pairs, percent-encoded pairs, JSON members, JSON inside a
// JSON string, percent-encoded JSON) between harmless words; the masked line must be that line
// with each credential's value cut as maskSecret cuts it and nothing else changed, so no value
// survives whole, and masking it again changes nothing. The raw input is masked as a line too:
// that must end, and grow by at most what the cut marks add.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/SecretMask.h"

using tidora::fuzz::check;

namespace {

constexpr std::string_view kNames[] = {
    "access_token",  "accessToken",  "refresh_token", "refreshToken", "code",
    "client_secret", "clientSecret", "openid",        "openId",       "open_id",
    "openkey",       "signature",    "token",         "oauth_token",  "app_secret"};
constexpr std::string_view kHarmless[] = {"state=1", "uid 42", "msg ok", "x=y", "ret 0", "-"};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  uint8_t byte() { return empty() ? 0 : static_cast<uint8_t>(bytes_[at_++]); }
  std::string text(size_t length) {
    std::string out;
    while (out.size() < length && !empty()) out.push_back(static_cast<char>(byte()));
    return out;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (isUnreserved(c)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return out;
}

std::string jsonEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += {'\\', c};
    } else if (byte < 0x20) {
      out += {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool isPlain(char c) {
  return isUnreserved(c) || c == '+' || c == '/';
}

// What the line shows of a written value: a value already cut stays, any other is cut.
std::string shownValue(std::string_view written) {
  const std::string_view mark = platform::kSecretCutMark;
  if (written.ends_with(mark) && written.size() - mark.size() <= platform::kSecretShownLength) {
    bool plain = true;
    for (char c : written.substr(0, written.size() - mark.size())) plain = plain && isPlain(c);
    if (plain) return std::string(written);
  }
  return platform::maskSecret(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = tidora::fuzz::textOf(data, size);

  // Whatever the bytes, the mask ends and its marks are all the line can grow by.
  const std::string raw = platform::maskSecrets(input);
  check(raw.size() <= input.size() * 3);

  Reader reader(input);
  std::string line;
  std::string expected;
  std::vector<std::string> values;
  const auto add = [&](const std::string& before, const std::string& written,
                       const std::string& after) {
    line += before + written + after;
    expected += before + shownValue(written) + after;
    values.push_back(written);
  };
  for (int segment = 0; segment < 24 && !reader.empty(); ++segment) {
    const uint8_t kind = reader.byte();
    const std::string name(kNames[reader.byte() % std::size(kNames)]);
    size_t length = reader.byte() % 48;
    // Now and then a long value, the kind that once overflowed a backtracking mask.
    if (length == 47) length = 4096 + reader.byte() * 64;
    std::string value = reader.text(length);
    if (value.size() < length) value.append(length - value.size(), 'a');
    switch (kind % 6) {
      case 0:
        add(" " + name + "=", percentEncoded(value), "&");
        break;
      case 1:
        add("{\"" + name + "\" : \"", jsonEscaped(value), "\"}");
        break;
      case 2:
        add(" cb(%7B%22" + name + "%22%3A%22", percentEncoded(jsonEscaped(value)), "%22%7D)");
        break;
      case 3:
        add(" {\"m\":\"{\\\"" + name + "\\\":\\\"", jsonEscaped(jsonEscaped(value)), "\\\"}\"}");
        break;
      case 4:
        add(" u=x%3F" + name + "%3D", percentEncoded(percentEncoded(value)), "%26s%3D1");
        break;
      default: {
        const std::string harmless(kHarmless[reader.byte() % std::size(kHarmless)]);
        line += " " + harmless;
        expected += " " + harmless;
        break;
      }
    }
  }
  const std::string masked = platform::maskSecrets(line);
  check(masked == expected);
  check(platform::maskSecrets(masked) == masked);
  for (const std::string& value : values) {
    // What a line keeps of a value: at most six characters, and never all of a value it cut.
    const std::string shown = shownValue(value);
    check(shown.ends_with(platform::kSecretCutMark) || value.empty());
    const size_t kept = value.empty() ? 0 : shown.size() - platform::kSecretCutMark.size();
    check(kept <= platform::kSecretShownLength);
    check(shown == value || kept < value.size());
  }
  return 0;
}
