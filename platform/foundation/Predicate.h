// Filters written as predicate texts, the form in which the maker's service says which devices a
// hot-update package is for: "device.model BEGINSWITH[c] 'iphone' AND app.version >= '2.3'".
//
// The grammar: comparisons (=, ==, !=, <>, <, <=, =<, >, >=, =>), BEGINSWITH, ENDSWITH,
// CONTAINS, LIKE (* and ? wildcards), MATCHES (a regular expression over the whole text), each
// optionally followed by [c] (ignore case), [d] (ignore diacritics) or [cd]; IN (an element of
// an array, or a part of a text) and BETWEEN {low, high}; AND, OR, NOT and their symbols &&, ||
// and !; parentheses; TRUEPREDICATE and FALSEPREDICATE. Operands are quoted texts ('…' or "…"
// with backslash escapes), numbers, TRUE/YES, FALSE/NO, NULL/NIL, aggregates {a, b, …} and key
// paths (names joined by dots, SELF for the object itself). Keywords ignore letter case.
//
// A key path reaches only what the caller's resolver answers for it, never code. Texts are
// ordered by compareStrings (VersionCompare.h), so "1.10" > "1.9" holds. A key path without a
// value compares false with every operator, except the tests "== NULL" and "!= NULL".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

class Predicate {
 public:
  // Answers the value at a dotted key path ("device.model", "SELF"), or null when there is none.
  using KeyPathResolver = std::function<Value(std::string_view keyPath)>;

  // The predicate of `format`, or nullopt with the reason in *error when given: a syntax error,
  // an unknown operator or modifier, a MATCHES pattern that is no regular expression, a BETWEEN
  // without two bounds. Pure; any thread.
  static std::optional<Predicate> parse(std::string_view format, std::string* error = nullptr);

  // Whether the predicate holds for the values `resolve` answers. Any thread, as the resolver.
  bool evaluate(const KeyPathResolver& resolve) const;
  // Whether it holds for `object`, key paths going down through its dictionaries ("SELF" is the
  // object itself).
  bool evaluate(const Value& object) const;

  struct Node;

 private:
  explicit Predicate(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

// The value at the dotted `keyPath` in `object`, going down through dictionaries; "SELF" alone is
// the object and "SELF." may open a path. Null when a step is missing or not a dictionary. Pure.
Value valueAtKeyPath(const Value& object, std::string_view keyPath);

}  // namespace platform
