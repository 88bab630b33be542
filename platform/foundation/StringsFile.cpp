#include "platform/foundation/StringsFile.h"

#include <optional>
#include <utility>

#include "platform/foundation/Strings.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;  // a lone surrogate is not a character
  if (c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
char32_t joinSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

std::string utf16ToUtf8(std::span<const uint8_t> bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd trailing byte is not a character
  for (size_t i = 0; i < units.size(); ++i) {
    const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return toUtf8(units);
}

// The file's text as UTF-8, whatever encoding its byte order mark announced.
std::string decode(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return utf16ToUtf8(bytes.subspan(2), false);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return utf16ToUtf8(bytes.subspan(2), true);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes = bytes.subspan(3);
  }
  // Keys and values go to the screens as they are, so a stray byte (a file saved as Latin-1)
  // becomes U+FFFD here rather than ill-formed text there. U+FFFD has no ASCII bytes, so the
  // grammar reads the same.
  return repairUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool isUnquotedChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Token {
  enum class Kind { kString, kEquals, kSemicolon, kOther, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;
  int line = 1;
  // True when a line break lies between the previous token and this one.
  bool onNewLine = false;
};

class Lexer {
 public:
  Lexer(std::string_view text, std::vector<std::string>* problems)
      : text_(text), problems_(problems) {}

  Token next() {
    if (pushedBack_) return *std::exchange(pushedBack_, std::nullopt);
    Token token;
    token.onNewLine = skipSpaceAndComments();
    token.line = line_;
    if (pos_ >= text_.size()) return token;
    char c = text_[pos_];
    if (c == '"') {
      token.kind = Token::Kind::kString;
      token.text = quoted();
    } else if (isUnquotedChar(c)) {
      token.kind = Token::Kind::kString;
      while (pos_ < text_.size() && isUnquotedChar(text_[pos_])) token.text += text_[pos_++];
    } else {
      token.kind = c == '='   ? Token::Kind::kEquals
                   : c == ';' ? Token::Kind::kSemicolon
                              : Token::Kind::kOther;
      // A stray character is quoted whole in the problem lines, not cut inside its UTF-8 bytes.
      do {
        token.text += text_[pos_++];
      } while (pos_ < text_.size() && isContinuationByte(text_[pos_]));
    }
    return token;
  }

  void pushBack(Token token) { pushedBack_ = std::move(token); }

  void problem(int line, std::string_view what) {
    if (problems_) problems_->push_back("line " + std::to_string(line) + ": " + std::string(what));
  }

 private:
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }

  // Answers whether a line break was crossed.
  bool skipSpaceAndComments() {
    bool newLine = false;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        newLine = true;
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && peek(1) == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && peek(1) == '*') {
        int startLine = line_;
        size_t end = text_.find("*/", pos_ + 2);
        size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
        for (; pos_ < stop; ++pos_) {
          if (text_[pos_] == '\n') {
            newLine = true;
            ++line_;
          }
        }
        if (end == std::string_view::npos) problem(startLine, "unterminated comment");
      } else {
        break;
      }
    }
    return newLine;
  }

  // Reads a quoted string starting at the opening quote, resolving escapes.
  std::string quoted() {
    int startLine = line_;
    ++pos_;
    std::string out;
    std::optional<char32_t> pendingHigh;  // a \U high surrogate waiting for its low half
    auto flushHigh = [&] {
      if (pendingHigh) appendUtf8(out, *std::exchange(pendingHigh, std::nullopt));
    };
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') {
        flushHigh();
        return out;
      }
      if (c == '\n') ++line_;
      if (c != '\\' || pos_ >= text_.size()) {
        flushHigh();
        out += c;
        continue;
      }
      char e = text_[pos_++];
      if (e == 'U' || e == 'u') {
        char32_t unit = 0;
        int digits = 0;
        for (int d; digits < 4 && (d = hexDigit(peek())) >= 0; ++digits, ++pos_) {
          unit = unit << 4 | static_cast<char32_t>(d);
        }
        if (digits == 0) {
          flushHigh();
          out += e;
        } else if (pendingHigh && isLowSurrogate(unit)) {
          appendUtf8(out, joinSurrogates(*std::exchange(pendingHigh, std::nullopt), unit));
        } else {
          flushHigh();
          if (isHighSurrogate(unit)) {
            pendingHigh = unit;
          } else {
            appendUtf8(out, unit);
          }
        }
        continue;
      }
      flushHigh();
      if (e >= '0' && e <= '7') {
        char32_t code = static_cast<char32_t>(e - '0');
        for (int n = 1; n < 3 && peek() >= '0' && peek() <= '7'; ++n) {
          code = code * 8 + static_cast<char32_t>(text_[pos_++] - '0');
        }
        appendUtf8(out, code);
        continue;
      }
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '\n':
          ++line_;
          out += e;
          break;
        default:
          out += e;
          break;  // \" \\ \' and anything unknown stand for themselves
      }
    }
    problem(startLine, "unterminated quoted string");
    return out;
  }

  std::string_view text_;
  std::vector<std::string>* problems_;
  size_t pos_ = 0;
  int line_ = 1;
  std::optional<Token> pushedBack_;
};

// Drops the rest of a broken entry: tokens up to and including the next ';', stopping early
// (and keeping it) at a token that starts a later line, since that is most likely the next
// entry after a forgotten ';'.
void skipBrokenEntry(Lexer& lexer, Token offending) {
  if (offending.onNewLine) {
    lexer.pushBack(std::move(offending));
    return;
  }
  Token t = std::move(offending);
  while (t.kind != Token::Kind::kSemicolon && t.kind != Token::Kind::kEnd) {
    t = lexer.next();
    if (t.onNewLine && t.kind != Token::Kind::kEnd) {
      lexer.pushBack(std::move(t));
      return;
    }
  }
}

}  // namespace

StringsTable parseStringsFile(std::span<const uint8_t> bytes, std::vector<std::string>* problems) {
  const std::string text = decode(bytes);
  Lexer lexer(text, problems);
  StringsTable table;
  using Kind = Token::Kind;
  for (Token first = lexer.next(); first.kind != Kind::kEnd; first = lexer.next()) {
    if (first.kind != Kind::kString) {
      // A stray token cannot start an entry; dropping only it keeps the entry that follows.
      lexer.problem(first.line, "expected a key, found '" + first.text + "'");
      continue;
    }
    const int line = first.line;
    std::string key = std::move(first.text);
    Token t = lexer.next();
    if (t.kind == Kind::kSemicolon) {
      table[key] = key;
      continue;
    }
    if (t.kind != Kind::kEquals) {
      lexer.problem(line, "expected '=' or ';' after \"" + key + "\"");
      skipBrokenEntry(lexer, std::move(t));
      continue;
    }
    t = lexer.next();
    if (t.kind != Kind::kString) {
      lexer.problem(line, "expected a value for \"" + key + "\"");
      skipBrokenEntry(lexer, std::move(t));
      continue;
    }
    std::string value = std::move(t.text);
    t = lexer.next();
    if (t.kind != Kind::kSemicolon) {
      lexer.problem(line, "expected ';' after the value of \"" + key + "\"");
      skipBrokenEntry(lexer, std::move(t));
      continue;
    }
    table[std::move(key)] = std::move(value);
  }
  return table;
}

StringsTable parseStringsFile(std::string_view bytes, std::vector<std::string>* problems) {
  return parseStringsFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                          problems);
}

}  // namespace platform
