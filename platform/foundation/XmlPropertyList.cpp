/*
 * Reads and writes property lists in their XML form, between bytes and Value trees. Reading moves
 * one position through the text: readValue chooses by tag name, containers call it again for what
 * they hold, and leaf content is gathered by readText before it is parsed for its kind. Writing
 * recurses over the tree in the same way and appends to one string. The first failure in either
 * direction ends the whole run, so the caller gets a complete result or none.
 */
#include "platform/foundation/XmlPropertyList.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/foundation/CivilTime.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"

namespace platform::internal {
namespace {

// 0001-01-01 and 10000-01-01, 00:00:00 UTC: the years the text form can hold.
constexpr double kFirstSecond = -62135596800.0;
// Exclusive, since from this second on the year would need a fifth digit.
constexpr double kEndSecond = 253402300800.0;

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimXmlSpace(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Expects a code point that readEntity has checked. The lead byte holds the top bits and each
// later byte six more: U+00E9 takes the second branch, 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A fixed-width run of decimal digits at `p`, advancing past it.
bool readDigits(std::string_view& p, size_t width, int64_t& value) {
  if (p.size() < width) return false;
  value = 0;
  for (size_t i = 0; i < width; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    value = value * 10 + (p[i] - '0');
  }
  p.remove_prefix(width);
  return true;
}

bool readChar(std::string_view& p, char c) {
  if (p.empty() || p.front() != c) return false;
  p.remove_prefix(1);
  return true;
}

// Takes an optional sign, then decimal or 0x digits: "-0x10" is -16. The sign is read here because
// from_chars accepts none for an unsigned type, which also makes "+-5" fail.
std::optional<Value> parseInteger(std::string_view text) {
  text = trimXmlSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The end check refuses trailing characters: "12a" parses as 12 but stops one short. ec also
  // catches a magnitude that doesn't fit 64 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // 2^63 itself is allowed, being the magnitude of INT64_MIN. Negating as unsigned avoids signed
    // overflow: 0 - 2^63 is 2^63 again, which the cast turns into INT64_MIN.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return Value(static_cast<int64_t>(0 - magnitude));
  }
  return Value(static_cast<int64_t>(magnitude));  // above INT64_MAX wraps, as Value does
}

std::optional<Value> parseReal(std::string_view text) {
  text = trimXmlSpace(text);
  // from_chars takes no '+'; the original wrote "+infinity".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  // from_chars also takes "nan" and "infinity", which lets the special forms of writeReal be read
  // back. A number beyond the range of double, such as 1e999, is refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return Value(value);
}

// "YYYY-MM-DDTHH:MM:SSZ", with an optional fraction of a second. The year may have fewer
// digits, as some writers leave out leading zeros.
std::optional<Value> parseDate(std::string_view text) {
  std::string_view p = trimXmlSpace(text);
  size_t yearDigits = 0;
  // Counts up to five digits without consuming them, so that readDigits gets an exact width. A
  // longer run fails at the '-' that must follow.
  while (yearDigits < p.size() && yearDigits < 5 && p[yearDigits] >= '0' && p[yearDigits] <= '9') {
    ++yearDigits;
  }
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (yearDigits == 0 || !readDigits(p, yearDigits, year) || !readChar(p, '-') ||
      !readDigits(p, 2, month) || !readChar(p, '-') || !readDigits(p, 2, day) ||
      !readChar(p, 'T') || !readDigits(p, 2, hour) || !readChar(p, ':') ||
      !readDigits(p, 2, minute) || !readChar(p, ':') || !readDigits(p, 2, second)) {
    return std::nullopt;
  }
  double fraction = 0;
  if (readChar(p, '.')) {
    // Each digit is worth a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01. The digits
    // are counted because a dot with none after it is refused.
    double scale = 0.1;
    size_t digits = 0;
    for (; !p.empty() && p.front() >= '0' && p.front() <= '9'; p.remove_prefix(1), ++digits) {
      fraction += (p.front() - '0') * scale;
      scale /= 10;
    }
    if (digits == 0) return std::nullopt;
  }
  if (!readChar(p, 'Z') || !p.empty()) return std::nullopt;
  // The month is checked first, so daysInMonth is called only with 1 to 12. The parts hold digits
  // only and can't be negative, so the time needs just upper bounds; a leap second, 60, is
  // refused.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  const int64_t seconds =
      daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return Value(Date{static_cast<double>(seconds) + fraction});
}

// A recursive-descent reader, good for a single read() of one text. Tag names are views into
// text_, so the bytes must outlive the reader. The skip and read methods have already reported the
// error when they return false, so their callers just pass the failure on.
class Reader {
 public:
  Reader(std::string_view text, std::string* error) : text_(text), error_(error) {}

  // The root value may stand inside a plist element or on its own. Either way exactly one value is
  // taken, and only what skipMisc passes over may follow it.
  std::optional<Value> read() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // byte order mark
    Tag tag;
    if (!skipMisc() || !nextTag(tag)) return std::nullopt;
    Value value;
    if (tag.name == "plist" && !tag.closing) {
      if (tag.selfClosing) return fail("empty plist");
      Tag inner;
      Tag close;
      if (!nextTag(inner) || !readValue(inner, 0, value) || !nextTag(close)) return std::nullopt;
      if (!close.closing || close.name != "plist") return fail("expected </plist>");
    } else if (!readValue(tag, 0, value)) {
      return std::nullopt;
    }
    if (!skipMisc()) return std::nullopt;
    if (pos_ != text_.size()) return fail("content after the property list");
    return value;
  }

 private:
  struct Tag {
    std::string_view name;
    bool closing = false;
    bool selfClosing = false;
  };

  // Returns nullopt so that read() can report and return in one statement; failed() does the same
  // for methods returning bool. The byte given is where reading had got to, which may lie past the
  // start of the bad item.
  std::nullopt_t fail(const std::string& message) {
    if (error_)
      *error_ = "XML property list: " + message + " (at byte " + std::to_string(pos_) + ")";
    return std::nullopt;
  }
  bool failed(const std::string& message) {
    fail(message);
    return false;
  }

  bool startsWith(std::string_view prefix) const {
    return text_.substr(pos_, prefix.size()) == prefix;
  }

  // Moves past `terminator`, which must come before the end of the text.
  bool skipPast(std::string_view terminator, const char* what) {
    const size_t end = text_.find(terminator, pos_);
    if (end == std::string_view::npos) return failed(std::string("unterminated ") + what);
    pos_ = end + terminator.size();
    return true;
  }

  // Skips white space, comments, processing instructions and the doctype: what may stand
  // around and between elements.
  bool skipMisc() {
    for (;;) {
      while (pos_ < text_.size() && isXmlSpace(text_[pos_])) ++pos_;
      if (startsWith("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (startsWith("<?")) {
        if (!skipPast("?>", "processing instruction")) return false;
      } else if (startsWith("<!DOCTYPE")) {
        // An internal subset in brackets may contain '>' of its own.
        const size_t bracket = text_.find_first_of("[>", pos_);
        // When '[' comes before the first '>', the subset is passed up to its ']' first, and the
        // '>' that ends the doctype is looked for after that.
        if (bracket != std::string_view::npos && text_[bracket] == '[') {
          pos_ = bracket;
          if (!skipPast("]", "doctype")) return false;
        }
        if (!skipPast(">", "doctype")) return false;
      } else {
        return true;
      }
    }
  }

  static bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.';
  }

  // Reads "<name attr='v'>", "<name/>" or "</name>" at the current position.
  bool readTag(Tag& tag) {
    tag = Tag{};
    ++pos_;  // '<'
    if (pos_ < text_.size() && text_[pos_] == '/') {
      tag.closing = true;
      ++pos_;
    }
    const size_t nameStart = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    tag.name = text_.substr(nameStart, pos_ - nameStart);
    if (tag.name.empty()) return failed("bad tag");
    for (;;) {
      while (pos_ < text_.size() && isXmlSpace(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) return failed("unterminated tag");
      if (text_[pos_] == '>') {
        ++pos_;
        return true;
      }
      if (startsWith("/>") && !tag.closing) {
        tag.selfClosing = true;
        pos_ += 2;
        return true;
      }
      if (tag.closing) return failed("bad closing tag");
      // An attribute: name = "value" (the plist element's version; others are ignored).
      while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
      while (pos_ < text_.size() && isXmlSpace(text_[pos_])) ++pos_;
      // A character that can't be part of a name also ends up here and fails, unless it is '='. So
      // each round of the loop moves forward or returns.
      if (pos_ >= text_.size() || text_[pos_] != '=') return failed("bad attribute");
      ++pos_;
      while (pos_ < text_.size() && isXmlSpace(text_[pos_])) ++pos_;
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
        return failed("bad attribute");
      }
      // The opening quote becomes the terminator, so a value in double quotes may contain an
      // apostrophe, and a '>' or '/' inside the value doesn't end the tag.
      const char quote[2] = {text_[pos_++], '\0'};
      if (!skipPast(quote, "attribute")) return false;
    }
  }

  // The next tag after white space and comments; any other text there is an error.
  bool nextTag(Tag& tag) {
    if (!skipMisc()) return false;
    if (pos_ >= text_.size()) return failed("unexpected end");
    if (text_[pos_] != '<') return failed("unexpected text");
    return readTag(tag);
  }

  // Character data up to and including "</element>": entities resolved, CDATA taken as is,
  // comments dropped. Must be valid UTF-8.
  bool readText(std::string_view element, std::string& out) {
    // Starts just past the opening tag. Nothing is trimmed: white space belongs to a string, and
    // the scalar parsers trim for themselves.
    out.clear();
    for (;;) {
      if (pos_ >= text_.size()) return failed("unterminated <" + std::string(element) + ">");
      const char c = text_[pos_];
      if (c == '&') {
        if (!readEntity(out)) return false;
      } else if (c != '<') {
        out.push_back(c);
        ++pos_;
      } else if (startsWith("<![CDATA[")) {
        // 9 is the length of the opening mark and 3 that of "]]>", which skipPast has moved
        // beyond; with "ab" inside, pos_ - 3 - start is 2.
        const size_t start = pos_ + 9;
        if (!skipPast("]]>", "CDATA")) return false;
        out.append(text_.substr(start, pos_ - 3 - start));
      } else if (startsWith("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else {
        Tag close;
        if (!readTag(close)) return false;
        // Only the matching end tag is allowed, so an element inside a string or a key is an
        // error.
        if (!close.closing || close.name != element) {
          return failed("unexpected <" + std::string(close.name) + "> in <" + std::string(element) +
                        ">");
        }
        if (!isValidUtf8(out)) return failed("text is not UTF-8");
        return true;
      }
    }
  }

  bool readEntity(std::string& out) {
    const size_t semicolon = text_.find(';', pos_);
    // The limit keeps a stray '&' from pairing with a ';' far away, and leaves room for the
    // highest code point: in "&#x10FFFF;" the semicolon is 9 past the '&'.
    if (semicolon == std::string_view::npos || semicolon - pos_ > 10) return failed("bad entity");
    const std::string_view name = text_.substr(pos_ + 1, semicolon - pos_ - 1);
    pos_ = semicolon + 1;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kNamed) {
      if (name == entity) {
        out.push_back(c);
        return true;
      }
    }
    if (name.size() < 2 || name[0] != '#') return failed("unknown entity");
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t code = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form, and appendUtf8 doesn't check
    // for them. NUL is refused here as it is in writeEscaped.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code == 0 ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return failed("bad character reference");
    }
    appendUtf8(out, code);
    return true;
  }

  // For the elements whose content must parse: an empty one is an error, unlike an empty string or
  // data element. `out` is set only on success.
  bool readScalar(const Tag& tag, std::optional<Value> (*parse)(std::string_view), Value& out) {
    if (tag.selfClosing) return failed("empty <" + std::string(tag.name) + ">");
    std::string content;
    if (!readText(tag.name, content)) return false;
    auto value = parse(content);
    if (!value) return failed("bad <" + std::string(tag.name) + "> content");
    out = std::move(*value);
    return true;
  }

  // Takes a tag already read and, on success, leaves pos_ past the end of its element. `depth`
  // counts the containers around the value, 0 for the root.
  bool readValue(const Tag& tag, size_t depth, Value& out) {
    if (tag.closing) return failed("unexpected </" + std::string(tag.name) + ">");
    const std::string_view name = tag.name;
    if (name == "dict" || name == "array") {
      // Bounds the recursion, and with it the stack an input can use. Only containers are tested,
      // so a scalar may still stand inside the deepest one.
      if (depth >= kMaxPlistDepth) return failed("nesting too deep");
      return name == "dict" ? readDictionary(tag, depth, out) : readArray(tag, depth, out);
    }
    if (name == "string") {
      std::string text;
      if (!tag.selfClosing && !readText(name, text)) return false;
      out = Value(std::move(text));
      return true;
    }
    if (name == "true" || name == "false") {
      std::string content;
      if (!tag.selfClosing && !readText(name, content)) return false;
      if (!content.empty()) return failed("text in <" + std::string(name) + ">");
      out = Value(name == "true");
      return true;
    }
    if (name == "data") {
      std::string text;
      if (!tag.selfClosing && !readText(name, text)) return false;
      std::string compact;
      for (char c : text) {
        if (!isXmlSpace(c)) compact.push_back(c);
      }
      auto data = base64Decode(compact);
      if (!data) return failed("bad <data> content");
      out = Value(std::move(*data));
      return true;
    }
    if (name == "integer") return readScalar(tag, parseInteger, out);
    if (name == "real") return readScalar(tag, parseReal, out);
    if (name == "date") return readScalar(tag, parseDate, out);
    return failed("unexpected <" + std::string(name) + ">");
  }

  bool readArray(const Tag& tag, size_t depth, Value& out) {
    Value::Array items;
    if (!tag.selfClosing) {
      for (;;) {
        Tag next;
        if (!nextTag(next)) return false;
        if (next.closing && next.name == "array") break;
        // The slot is added first and filled in place. The reference stays good because nested
        // arrays grow their own `items`, not this one.
        items.emplace_back();
        if (!readValue(next, depth + 1, items.back())) return false;
      }
    }
    out = Value(std::move(items));
    return true;
  }

  bool readDictionary(const Tag& tag, size_t depth, Value& out) {
    Value::Dictionary entries;
    if (!tag.selfClosing) {
      for (;;) {
        Tag next;
        if (!nextTag(next)) return false;
        if (next.closing && next.name == "dict") break;
        if (next.closing || next.name != "key") return failed("expected <key> in <dict>");
        std::string key;
        if (!next.selfClosing && !readText("key", key)) return false;
        Tag valueTag;
        if (!nextTag(valueTag)) return false;
        if (valueTag.closing) return failed("key '" + key + "' without a value");
        Value item;
        if (!readValue(valueTag, depth + 1, item)) return false;
        // A repeated key keeps the last value read.
        entries.insert_or_assign(std::move(key), std::move(item));
      }
    }
    out = Value(std::move(entries));
    return true;
  }

  std::string_view text_;
  std::string* error_;
  size_t pos_ = 0;
};

// Builds the text in out_, which a failure leaves half written; write() then returns nothing, so
// the fragment never gets out. Each value writes its own indent and line break, so out_ stands at
// the start of a line between values.
class Writer {
 public:
  std::optional<Data> write(const Value& root, std::string* error) {
    out_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    if (!writeValue(root, 0, error)) return std::nullopt;
    out_ += "</plist>\n";
    return Data(out_.begin(), out_.end());
  }

 private:
  bool fail(std::string* error, const std::string& message) {
    if (error) *error = "XML property list: " + message;
    return false;
  }

  bool writeEscaped(std::string_view text, std::string* error) {
    // XML has no way to write NUL, not even as a character reference, so the write fails rather
    // than drop it.
    if (text.find('\0') != std::string_view::npos) return fail(error, "cannot hold NUL");
    // The header declares UTF-8 and readText refuses anything else, so the text is repaired before
    // it is escaped. Escaping can go byte by byte, as the bytes of a multi-byte character are all
    // 0x80 or above and match no case.
    const std::string valid = repairUtf8(text);
    for (char c : valid) {
      switch (c) {
        case '&':
          out_ += "&amp;";
          break;
        case '<':
          out_ += "&lt;";
          break;
        case '>':
          out_ += "&gt;";
          break;
        case '\r':
          out_ += "&#13;";
          break;  // a raw CR would be read back as a line feed
        default:
          out_.push_back(c);
      }
    }
    return true;
  }

  void writeReal(double value) {
    if (std::isnan(value)) {
      out_ += "nan";
    } else if (std::isinf(value)) {
      out_ += value > 0 ? "+infinity" : "-infinity";
    } else {
      // Without a precision, to_chars writes the shortest digits that read back as the same
      // double: 0.1 stays "0.1". That is at most 24 characters, so 32 suffice. It adds no NUL,
      // hence the append up to result.ptr.
      char buffer[32];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
      out_.append(buffer, result.ptr);
    }
  }

  bool writeDate(double seconds, std::string* error) {
    // Written as a negated range so that NaN, for which both comparisons are false, fails too.
    if (!(seconds >= kFirstSecond && seconds < kEndSecond)) {
      return fail(error, "date outside the years 1 to 9999");
    }
    // floor goes to the second that contains the moment: -0.5 becomes -1, in 1969, where a cast
    // would give 0, in 1970. The fraction isn't written, so reading back gives whole seconds.
    const auto whole = static_cast<int64_t>(std::floor(seconds));
    const int64_t days = floorDays(whole);
    // The seconds into that day, split below: 3725 gives 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and
    // 3725 % 60 = 5, so 01:02:05.
    const int64_t rest = whole - days * kSecondsPerDay;
    const CivilDate date = civilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(date.year),
                  date.month, date.day, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    out_ += text;
    return true;
  }

  bool writeValue(const Value& value, size_t indent, std::string* error) {
    out_.append(indent, '\t');
    switch (value.type()) {
      case Value::Type::Null:
        // A null anywhere in the tree fails the whole write, as the format has no element for it.
        return fail(error, "cannot hold null");
      case Value::Type::Bool:
        out_ += *value.asBool() ? "<true/>\n" : "<false/>\n";
        return true;
      case Value::Type::Integer:
        out_ += "<integer>" + std::to_string(*value.asInteger()) + "</integer>\n";
        return true;
      case Value::Type::Real:
        out_ += "<real>";
        writeReal(*value.asReal());
        out_ += "</real>\n";
        return true;
      case Value::Type::String:
        out_ += "<string>";
        if (!writeEscaped(*value.stringPtr(), error)) return false;
        out_ += "</string>\n";
        return true;
      case Value::Type::Data:
        out_ += "<data>" + base64Encode(*value.dataPtr()) + "</data>\n";
        return true;
      case Value::Type::Date:
        out_ += "<date>";
        if (!writeDate(value.asDate()->secondsSince1970, error)) return false;
        out_ += "</date>\n";
        return true;
      case Value::Type::Array: {
        const auto& array = *value.arrayPtr();
        if (array.empty()) {
          out_ += "<array/>\n";
          return true;
        }
        out_ += "<array>\n";
        for (const Value& item : array) {
          if (!writeValue(item, indent + 1, error)) return false;
        }
        out_.append(indent, '\t');
        out_ += "</array>\n";
        return true;
      }
      case Value::Type::Dictionary: {
        const auto& dictionary = *value.dictionaryPtr();
        if (dictionary.empty()) {
          out_ += "<dict/>\n";
          return true;
        }
        out_ += "<dict>\n";
        for (const auto& [key, item] : dictionary) {
          // A key gets a line of its own, at the same indent as the value below it.
          out_.append(indent + 1, '\t');
          out_ += "<key>";
          if (!writeEscaped(key, error)) return false;
          out_ += "</key>\n";
          if (!writeValue(item, indent + 1, error)) return false;
        }
        out_.append(indent, '\t');
        out_ += "</dict>\n";
        return true;
      }
    }
    return false;
  }

  std::string out_;
};

}  // namespace

// The reader works on a view of the caller's bytes, not a copy, and is gone when the call returns.
std::optional<Value> readXmlPropertyList(std::span<const uint8_t> bytes, std::string* error) {
  return Reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)
      .read();
}

std::optional<Data> writeXmlPropertyList(const Value& value, std::string* error) {
  return Writer().write(value, error);
}

}  // namespace platform::internal
