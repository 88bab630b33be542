// The header fields of an HTTP request or response: an ordered list of name/value pairs in which
// names compare without regard to case and may repeat (Set-Cookie, Vary), as servers send them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

  // Appends a field, keeping any earlier ones of the same name.
  void add(std::string name, std::string value);
  // Replaces every field named `name` (any case) with one field.
  void set(std::string name, std::string value);
  // Removes every field named `name`; answers how many were removed.
  size_t remove(std::string_view name);

  // The first value of `name`, or nullopt when there is none.
  std::optional<std::string> get(std::string_view name) const;
  // Every value of `name`, in the order received; empty when there is none.
  std::vector<std::string> values(std::string_view name) const;
  bool contains(std::string_view name) const;

  // All fields in the order they were added or received, names as written.
  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  size_t size() const { return fields_.size(); }
  void clear() { fields_.clear(); }

  // Parses one raw header line ("Name: value\r\n") and appends it. Answers false, leaving the
  // headers unchanged, for a line without a colon or with an empty name.
  bool addLine(std::string_view line);

  // Case-insensitive comparison of two header names (ASCII only, as HTTP names are).
  static bool sameName(std::string_view a, std::string_view b);

  friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace platform
