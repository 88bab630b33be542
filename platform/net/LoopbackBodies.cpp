#include "platform/net/LoopbackBodies.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace platform {
namespace {

// Whether the request announces a body longer than `largest`.
bool announcedPast(const httplib::Request& request, size_t largest) {
  const std::string length = request.get_header_value("Content-Length");
  uint64_t announced = 0;
  const auto [end, error] =
      std::from_chars(length.data(), length.data() + length.size(), announced);
  return error == std::errc() && end == length.data() + length.size() && announced > largest;
}

void refuseAsTooLong(httplib::Response& response, size_t largest) {
  response.status = 413;
  response.set_content("a body longer than " + std::to_string(largest) + " bytes is not taken",
                       "text/plain");
}

// Reads the body through `reader` into the request, as the library would, counting its bytes.
// False, with the answer set, when it cannot be read or passes `largest`.
bool readWithin(httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader& reader, size_t largest) {
  size_t received = 0;
  bool past = false;
  const auto count = [&](size_t bytes) {
    received += bytes;
    past = received > largest;
    return !past;
  };
  bool read = false;
  if (request.is_multipart_form_data()) {
    auto current = request.files.end();
    read = reader(
        [&](const httplib::MultipartFormData& file) {
          if (!count(file.name.size() + file.filename.size() + file.content_type.size())) {
            return false;
          }
          current = request.files.emplace(file.name, file);
          return true;
        },
        [&](const char* data, size_t size) {
          if (!count(size) || current == request.files.end()) return false;
          current->second.content.append(data, size);
          return true;
        });
  } else {
    read = reader([&](const char* data, size_t size) {
      if (!count(size)) return false;
      request.body.append(data, size);
      return true;
    });
  }
  if (past) refuseAsTooLong(response, largest);
  return read && !past;
}

}  // namespace

void routeWithBoundedBodies(
    httplib::Server& server, const std::atomic<size_t>& largest,
    std::function<void(httplib::Request& request)> beforeReading,
    std::function<void(const httplib::Request&, httplib::Response&)> answer) {
  // The library hands its own mutable request here as const.
  server.set_pre_routing_handler([&largest, beforeReading = std::move(beforeReading)](
                                     const httplib::Request& sent, httplib::Response& response) {
    auto& request = const_cast<httplib::Request&>(sent);
    // PRI brings a body the library reads with no route that could bound it.
    if (request.method == "PRI") {
      response.status = 405;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (announcedPast(request, largest.load())) {
      refuseAsTooLong(response, largest.load());
      return httplib::Server::HandlerResponse::Handled;
    }
    if (beforeReading) beforeReading(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_expect_100_continue_handler(
      [&largest](const httplib::Request& request, httplib::Response& response) {
        if (!announcedPast(request, largest.load())) return 100;
        refuseAsTooLong(response, largest.load());
        return 413;
      });
  const httplib::Server::HandlerWithContentReader reading =
      [&largest, answer](const httplib::Request& sent, httplib::Response& response,
                         const httplib::ContentReader& reader) {
        auto& request = const_cast<httplib::Request&>(sent);
        if (readWithin(request, response, reader, largest.load())) answer(request, response);
      };
  const std::string any = ".*";
  server.Get(any, answer);
  server.Options(any, answer);
  // Each method with a body also gets `answer` as it is, for a request the library reads no body
  // of.
  server.Post(any, reading).Post(any, answer);
  server.Put(any, reading).Put(any, answer);
  server.Patch(any, reading).Patch(any, answer);
  server.Delete(any, reading).Delete(any, answer);
}

}  // namespace platform
