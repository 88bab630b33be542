#include "tools/peers/MultipartReader.h"

#include <fmt/format.h>

#include "platform/foundation/Strings.h"
#include "platform/net/LoopbackFront.h"

namespace platform {
namespace {

constexpr std::string_view kStrictMultipartType = "multipart/form-data";

bool typeStartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && toLower(text.substr(0, prefix.size())) == prefix;
}

// The boundary of a multipart/form-data Content-Type, or nullopt with the reason.
std::optional<std::string> boundaryOf(std::string_view contentType, std::string* why) {
  if (!typeStartsWith(contentType, kStrictMultipartType)) {
    *why = "the body is not multipart/form-data";
    return std::nullopt;
  }
  // Read as the front reads it when it counts the parts, so that no spelling of the parameter
  // passes the count and reaches this reader framed otherwise.
  const auto value = multipartBoundary(contentType);
  if (!value) {
    *why = "the Content-Type names no boundary";
    return std::nullopt;
  }
  // RFC 2046: 1 to 70 characters, not ending in a space.
  if (value->size() > 70 || value->back() == ' ') {
    *why = "the Content-Type's boundary is not a boundary";
    return std::nullopt;
  }
  return value;
}

// The value of `name`="..." in a Content-Disposition header; nullopt when absent.
std::optional<std::string> dispositionParameter(std::string_view header, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  size_t at = 0;
  while ((at = header.find(key, at)) != std::string_view::npos) {
    // Only a whole parameter name counts ("name" is inside "filename").
    if (at == 0 || header[at - 1] == ';' || header[at - 1] == ' ') {
      const size_t start = at + key.size();
      const size_t end = header.find('"', start);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(header.substr(start, end - start));
    }
    at += key.size();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<FakeRequest::Part>> readStrictMultipart(std::string_view body,
                                                                  std::string_view contentType,
                                                                  std::string* why) {
  const auto boundary = boundaryOf(contentType, why);
  if (!boundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string inner = "\r\n" + delimiter;
  if (!body.starts_with(delimiter + "\r\n")) {
    *why = "the body does not start with the boundary's delimiter";
    return std::nullopt;
  }
  std::vector<FakeRequest::Part> parts;
  size_t at = delimiter.size() + 2;
  while (true) {
    // Every part ends at a delimiter, so a body without one after this point is cut short: an
    // opening delimiter with nothing after it is how a body without its closing line ends.
    const std::string_view rest = body.substr(at);
    const size_t next = rest.find(inner);
    if (next == std::string_view::npos) {
      *why = "the body has no closing delimiter";
      return std::nullopt;
    }
    if (next == 0) {
      *why =
          fmt::format("part {} is empty: a delimiter follows the delimiter line", parts.size() + 1);
      return std::nullopt;
    }
    size_t headersEnd = 0;  // in `rest`: where the empty line that ends the headers starts
    if (!rest.starts_with("\r\n")) {
      headersEnd = rest.find("\r\n\r\n");
      if (headersEnd == std::string_view::npos || headersEnd > next) {
        *why = fmt::format("part {} has no end to its headers", parts.size() + 1);
        return std::nullopt;
      }
    }
    FakeRequest::Part part;
    bool named = false;
    std::string_view headers = rest.substr(0, headersEnd);
    while (!headers.empty()) {
      const size_t lineEnd = headers.find("\r\n");
      const std::string_view line = headers.substr(0, lineEnd);
      headers =
          lineEnd == std::string_view::npos ? std::string_view{} : headers.substr(lineEnd + 2);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        *why = fmt::format("part {} has a header line without a colon", parts.size() + 1);
        return std::nullopt;
      }
      const std::string name = toLower(trimWhitespace(line.substr(0, colon)));
      const std::string value = trimWhitespace(line.substr(colon + 1));
      if (name == "content-disposition") {
        if (!typeStartsWith(value, "form-data")) {
          *why = fmt::format("part {} is not form-data", parts.size() + 1);
          return std::nullopt;
        }
        if (auto partName = dispositionParameter(value, "name")) {
          part.name = std::move(*partName);
          named = true;
        }
        part.filename = dispositionParameter(value, "filename").value_or("");
      } else if (name == "content-type") {
        part.contentType = std::string(value);
      }
    }
    if (!named) {
      *why = fmt::format("part {} has no form-data name", parts.size() + 1);
      return std::nullopt;
    }
    const size_t contentStart = at + headersEnd + (headersEnd == 0 ? 2 : 4);
    const size_t contentEnd = body.find(inner, contentStart);
    if (contentEnd == std::string_view::npos) {
      *why = "the body has no closing delimiter";
      return std::nullopt;
    }
    part.content = std::string(body.substr(contentStart, contentEnd - contentStart));
    parts.push_back(std::move(part));
    at = contentEnd + inner.size();
    if (body.substr(at).starts_with("--")) {
      const std::string_view after = body.substr(at + 2);
      if (!after.empty() && after != "\r\n") {
        *why = "bytes follow the closing delimiter";
        return std::nullopt;
      }
      return parts;
    }
    if (!body.substr(at).starts_with("\r\n")) {
      *why = fmt::format("the delimiter after part {} is not followed by a line end", parts.size());
      return std::nullopt;
    }
    at += 2;
  }
}

}  // namespace platform
