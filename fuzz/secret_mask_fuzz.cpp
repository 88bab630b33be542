// The mask every printed line goes through. The input builds a line of credentials written in
// each form a line carries them (query pairs, percent-encoded pairs, JSON members, JSON inside a
// JSON string, percent-encoded JSON, "name: value" lines, bare JSON numbers, arrays, names written
// with escapes, an authorization header, a name a pair's quoted value swallows, a name after a
// stray backslash) between harmless words; the masked line must be that line with each
// credential's value cut as maskSecret cuts it and nothing else changed, so no run of more than
// six characters of a value survives, and masking it again changes nothing. The raw input is
// masked as a line too: that must end, and grow by at most what the cut marks add.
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

// True when a bare value stands for no credential: a word for none, or a number as short as a
// status.
bool isNoCredential(std::string_view bare) {
  for (std::string_view word : {"null", "nil", "none", "true", "false", "(null)", "(none)"}) {
    if (bare == word) return true;
  }
  const std::string_view digits = bare.starts_with('-') ? bare.substr(1) : bare;
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A value written bare, never empty: the value percent-encoded, or its bytes as digits.
std::string bareOf(std::string_view value, bool digits) {
  std::string out;
  if (!digits) {
    out = percentEncoded(value);
  } else {
    for (char c : value) out.push_back(static_cast<char>('0' + static_cast<uint8_t>(c) % 10));
  }
  return out.empty() ? "v" : out;
}

// `name` with one of its bytes escaped: its first letter as "%XX" (`percent`) or "\u00XX".
std::string escapedName(std::string_view name, bool percent) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(name[0]);
  std::string out = percent ? std::string{'%', kHex[byte >> 4], kHex[byte & 15]}
                            : std::string{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
  out += name.substr(1);
  return out;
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
  // Each credential's value as written and as the line shows it.
  std::vector<std::pair<std::string, std::string>> values;
  const auto text = [&](const std::string& plain) {
    line += plain;
    expected += plain;
  };
  const auto shown = [&](const std::string& written, const std::string& cut) {
    line += written;
    expected += cut;
    values.emplace_back(written, cut);
  };
  const auto quoted = [&](const std::string& written) { shown(written, shownValue(written)); };
  const auto bare = [&](const std::string& written) {
    if (isNoCredential(written)) {
      text(written);
    } else {
      quoted(written);
    }
  };
  for (int segment = 0; segment < 24 && !reader.empty(); ++segment) {
    const uint8_t kind = reader.byte();
    const std::string name(kNames[reader.byte() % std::size(kNames)]);
    size_t length = reader.byte() % 48;
    // Now and then a long value, the kind that once overflowed a backtracking mask.
    if (length == 47) length = 4096 + reader.byte() * 64;
    std::string value = reader.text(length);
    if (value.size() < length) value.append(length - value.size(), 'a');
    switch (kind % 13) {
      case 0:
        text(" " + name + "=");
        quoted(percentEncoded(value));
        text("&");
        break;
      case 1:
        text("{\"" + name + "\" : \"");
        quoted(jsonEscaped(value));
        text("\"}");
        break;
      case 2:
        text(" cb(%7B%22" + name + "%22%3A%22");
        quoted(percentEncoded(jsonEscaped(value)));
        text("%22%7D)");
        break;
      case 3:
        text(" {\"m\":\"{\\\"" + name + "\\\":\\\"");
        quoted(jsonEscaped(jsonEscaped(value)));
        text("\\\"}\"}");
        break;
      case 4:
        text(" u=x%3F" + name + "%3D");
        quoted(percentEncoded(percentEncoded(value)));
        text("%26s%3D1");
        break;
      case 5:
        text(" " + name + ": ");
        bare(bareOf(value, false));
        text(" ");
        break;
      case 6:
        text("{\"" + name + "\": ");
        bare((kind & 0x80 ? "-" : "") + bareOf(value, true));
        text("}");
        break;
      case 7: {
        // An array of up to three elements, quoted or bare.
        text("{\"" + name + "\":[");
        const size_t third = value.size() / 3;
        for (size_t i = 0; i < 3; ++i) {
          const std::string part = value.substr(i * third, i == 2 ? std::string::npos : third);
          if (i > 0) text(", ");
          if ((kind >> (5 + i)) & 1) {
            bare(bareOf(part, true));
          } else {
            text("\"");
            quoted(jsonEscaped(part));
            text("\"");
          }
        }
        text("]}");
        break;
      }
      case 8:
        text("{\"" + escapedName(name, false) + "\":\"");
        quoted(jsonEscaped(value));
        text("\"}");
        break;
      case 9:
        text(" " + escapedName(name, true) + "=");
        quoted(percentEncoded(value));
        text("&");
        break;
      case 10:
        // The pair's quoted value ends at the quote that opens the member's name.
        text(" code=\"");
        shown(name, platform::maskSecret(name));
        text("\":\"");
        quoted(jsonEscaped(value));
        text("\"");
        break;
      case 11:
        // The backslash before the name's quote escapes nothing.
        text(" \\\"" + name + "\":\"");
        quoted(jsonEscaped(value));
        text("\"");
        break;
      default: {
        if (kind & 0x80) {
          text(" Authorization: Bearer ");
          quoted(bareOf(value, false));
          text(" ");
          break;
        }
        text(" " + std::string(kHarmless[reader.byte() % std::size(kHarmless)]));
        break;
      }
    }
  }
  const std::string masked = platform::maskSecrets(line);
  check(masked == expected);
  check(platform::maskSecrets(masked) == masked);
  for (const auto& [written, cut] : values) {
    // What a line keeps of a value: at most six characters, and never all of a value it cut.
    check(cut.ends_with(platform::kSecretCutMark) || written.empty());
    const size_t kept = written.empty() ? 0 : cut.size() - platform::kSecretCutMark.size();
    check(kept <= platform::kSecretShownLength);
    check(cut == written || kept < written.size());
  }
  return 0;
}
