/*
 * Turns JSON text into a Value and back with nlohmann's parser and writer. Reading builds no
 * nlohmann tree: parser events reach ValueBuilder, which opens a frame per container, puts
 * finished values into the innermost one and hands over the root at the end. A handler that
 * returns false stops the parser, and the first reason noted becomes the caller's error. Writing
 * does build such a tree, recursively, and dumps it.
 */
#include "platform/foundation/Json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/foundation/DataCodec.h"

namespace platform {
namespace {

using nlohmann::json;

// Builds a Value straight from the parser's events, keeping an explicit stack of open
// containers so that neither the parse nor the build recurses.
class ValueBuilder final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return put(Value()); }
  bool boolean(bool b) override { return put(Value(b)); }
  bool number_integer(number_integer_t n) override { return put(Value(int64_t{n})); }
  bool number_unsigned(number_unsigned_t n) override {
    // Non-negative whole numbers arrive here, negative ones at number_integer. The test precedes
    // the cast because int64_t cannot hold the upper half of the range: 9223372036854775808
    // becomes a real, one less stays an integer.
    if (n > static_cast<number_unsigned_t>(INT64_MAX)) return put(Value(static_cast<double>(n)));
    return put(Value(static_cast<int64_t>(n)));
  }
  bool number_float(number_float_t n, const string_t&) override { return put(Value(n)); }
  bool string(string_t& s) override { return put(Value(std::move(s))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Value(Value::Dictionary{})); }
  bool key(string_t& k) override {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value(Value::Array{})); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    return fail(ex.what(), position);
  }

  std::optional<Value> take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Value container;
    std::string key;  // the pending key while the container is a dictionary
  };

  // Takes each finished value: with no container open it is the root, otherwise it joins the
  // innermost one, in a dictionary under the key left by the last key event.
  bool put(Value value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& top = open_.back();
    if (top.container.isArray()) return top.container.append(std::move(value));
    return top.container.set(std::move(top.key), std::move(value));
  }
  bool open(Value container) {
    // Tested before the push, so 512 containers may be open at once and the start of a 513th is
    // refused.
    if (open_.size() >= kMaxJsonDepth) {
      return fail("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    open_.push_back(Frame{std::move(container), {}});
    return true;
  }
  bool close() {
    // The frame is popped before put, so that the container lands in its parent, or becomes the
    // root, rather than in itself.
    Value done = std::move(open_.back().container);
    open_.pop_back();
    return put(std::move(done));
  }
  bool fail(std::string message, std::size_t position = 0) {
    if (error_.empty()) {
      error_ = std::move(message);
      if (position > 0) error_ += " (near byte " + std::to_string(position) + ")";
    }
    // In "[1] [2]" the root is already set when the parser meets the trailing text, so it has to
    // be dropped again.
    root_.reset();
    return false;
  }

  std::vector<Frame> open_;
  std::optional<Value> root_;
  std::string error_;
};

json toNlohmann(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Bool:
      return *value.asBool();
    case Value::Type::Integer:
      return *value.asInteger();
    case Value::Type::Real:
      return *value.asReal();
    case Value::Type::String:
      return *value.stringPtr();
    case Value::Type::Data:
      return base64Encode(*value.dataPtr());
    case Value::Type::Date: {
      const double seconds = value.asDate()->secondsSince1970;
      // The bound keeps the cast within int64_t, which ends near 9.22e18. 1700000000.0 is written
      // as 1700000000, while 1700000000.5 stays a real; NaN never equals itself and stays a real
      // too.
      const bool whole = std::trunc(seconds) == seconds && std::fabs(seconds) < 9e18;
      if (whole) return static_cast<int64_t>(seconds);
      return seconds;
    }
    case Value::Type::Array: {
      json array = json::array();
      for (const Value& item : *value.arrayPtr()) array.push_back(toNlohmann(item));
      return array;
    }
    case Value::Type::Dictionary: {
      json object = json::object();
      for (const auto& [key, item] : *value.dictionaryPtr()) object[key] = toNlohmann(item);
      return object;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Value> parseJson(std::string_view text, std::string* error) {
  ValueBuilder builder;
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& ex) {
    // The parser reports through the builder; this only guards against an unexpected throw.
    if (error) *error = ex.what();
    return std::nullopt;
  }
  std::optional<Value> value = builder.take();
  if (!ok || !value) {
    if (error) *error = builder.error().empty() ? "not JSON" : builder.error();
    return std::nullopt;
  }
  return value;
}

std::string toJson(const Value& value, bool pretty) {
  // An indent of -1 means a single line. Non-ASCII text stays UTF-8 instead of being escaped, and
  // the replace handler keeps dump from throwing on ill-formed UTF-8.
  return toNlohmann(value).dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

}  // namespace platform
