/*
 * Turns a value into text by mutual recursion. The public entry point sends collections to one
 * routine and scalars to another. The collection routine writes brackets, indents and separators,
 * and hands each element back through the nested form, which either recurses one level deeper or
 * quotes the scalar. The depth travels as an argument, so no state is shared between calls.
 */
#include "platform/foundation/ValueDescription.h"

#include <fmt/format.h>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Strings.h"

namespace platform {
namespace {

constexpr int kIndentWidth = 4;

// The level must not be negative: the cast to size_t would turn -1 into a huge length.
std::string indent(int level) {
  return std::string(static_cast<size_t>(level) * kIndentWidth, ' ');
}

bool isPlainAscii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string dataDescription(const Data& data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "<";
  for (size_t i = 0; i < data.size(); ++i) {
    // The space goes before bytes 4, 8 and so on, so eight bytes get one space and no trailing
    // one.
    if (i > 0 && i % 4 == 0) text += ' ';
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 0x0f];
  }
  text += '>';
  return text;
}

// Each dereference relies on its case having fixed the type. Arrays and dictionaries would fall to
// the empty default, so callers route them to collectionDescription first.
std::string scalarDescription(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      return "<null>";
    case Value::Type::Bool:
      return *value.asBool() ? "1" : "0";
    case Value::Type::Integer:
      return std::to_string(*value.asInteger());
    case Value::Type::Real:
      return fmt::format("{}", *value.asReal());
    case Value::Type::String:
      return *value.stringPtr();
    case Value::Type::Data:
      return dataDescription(*value.dataPtr());
    case Value::Type::Date:
      return formatDate(*value.asDate(), "yyyy-MM-dd HH:mm:ss Z", CalendarZone::Utc);
    default:
      return {};
  }
}

// A collection nested `level` deep opens after `level` indents, its elements sit one level
// deeper and it closes at its own level: the original printed a nested collection after
// "key = " or an element's indent with its own indent in front, hence "key =     {".
std::string collectionDescription(const Value& value, int level) {
  std::string text = indent(level);
  if (const auto* array = value.arrayPtr()) {
    text += "(\n";
    for (size_t i = 0; i < array->size(); ++i) {
      text += indent(level + 1);
      text += nestedDescription((*array)[i], level + 1);
      // Array commas only separate, while a dictionary ends every entry, the last included, with a
      // semicolon.
      if (i + 1 < array->size()) text += ',';
      text += '\n';
    }
    text += indent(level);
    text += ')';
    return text;
  }
  text += "{\n";
  // The dereference needs a dictionary here, which both callers check before calling.
  for (const auto& [key, item] : *value.dictionaryPtr()) {
    text += indent(level + 1);
    text += quotedIfNeeded(key);
    text += " = ";
    text += nestedDescription(item, level + 1);
    text += ";\n";
  }
  text += indent(level);
  text += '}';
  return text;
}

}  // namespace

std::string quotedIfNeeded(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) plain = plain && isPlainAscii(c);
  if (plain) return std::string(text);

  std::string quoted = "\"";
  // Escapes are per UTF-16 unit, so a character beyond the BMP yields two: U+1F600 becomes
  // \Ud83d\Ude00.
  for (char16_t unit : toUtf16(text)) {
    switch (unit) {
      case u'"':
        quoted += "\\\"";
        break;
      case u'\\':
        quoted += "\\\\";
        break;
      case u'\n':
        quoted += "\\n";
        break;
      case u'\t':
        quoted += "\\t";
        break;
      case u'\r':
        quoted += "\\r";
        break;
      default:
        if (unit < 0x20 || unit >= 0x7f) {
          quoted += fmt::format("\\U{:04x}", static_cast<unsigned>(unit));
        } else {
          // Only 0x20 to 0x7e gets here, so narrowing to char loses nothing.
          quoted += static_cast<char>(unit);
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string nestedDescription(const Value& value, int level) {
  if (value.isArray() || value.isDictionary()) return collectionDescription(value, level);
  // Data keeps the property-list form of data; every other scalar is quoted as a text would be.
  if (value.isData()) return scalarDescription(value);
  // A sign, point or bracket forces quotes, so -12 prints as "-12" in quotes here but bare at the
  // top level.
  return quotedIfNeeded(scalarDescription(value));
}

std::string description(const Value& value) {
  if (value.isArray() || value.isDictionary()) return collectionDescription(value, 0);
  return scalarDescription(value);
}

}  // namespace platform
