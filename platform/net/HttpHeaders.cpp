/*
 * Keeps header fields in a plain vector in the order they came and finds them by a linear scan
 * that ignores ASCII case. Lookup, removal and replacement share sameName, so they agree on what
 * counts as the same field. Raw lines are trimmed and then appended like any other field.
 */
#include "platform/net/HttpHeaders.h"

#include <algorithm>

namespace platform {
namespace {

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const size_t first = s.find_first_not_of(kSpace);
  // Without this return a blank string would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

}  // namespace

bool HttpHeaders::sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

void HttpHeaders::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
  // The removal must come first: it reads `name`, which the next line moves from. The new field
  // lands at the end, not in the old one's place.
  remove(name);
  add(std::move(name), std::move(value));
}

size_t HttpHeaders::remove(std::string_view name) {
  return std::erase_if(fields_, [&](const Field& f) { return sameName(f.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const Field& f : fields_) {
    if (sameName(f.first, name)) return f.second;
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const Field& f : fields_) {
    if (sameName(f.first, name)) out.push_back(f.second);
  }
  return out;
}

bool HttpHeaders::contains(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const Field& f) { return sameName(f.first, name); });
}

bool HttpHeaders::addLine(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = trim(line.substr(0, colon));
  if (name.empty()) return false;
  add(std::string(name), std::string(trim(line.substr(colon + 1))));
  return true;
}

}  // namespace platform
