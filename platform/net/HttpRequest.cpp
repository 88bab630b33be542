/*
 * Builds the common kinds of request and decides which body a request carries. The factories fill
 * in a default-constructed request, so time-out, redirect and size settings keep their defaults
 * until the caller changes them.
 */
#include "platform/net/HttpRequest.h"

#include <utility>

namespace platform {

HttpRequest::BodyKind HttpRequest::bodyKind() const {
  // A multipart request may hold form fields too, so parts are tested first. With no parts,
  // postMultipart yields a Form body; a POST with nothing to send yields None.
  if (!parts.empty()) return BodyKind::Multipart;
  if (!formFields.empty()) return BodyKind::Form;
  if (!body.empty()) return BodyKind::Raw;
  return BodyKind::None;
}

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

HttpRequest HttpRequest::postForm(std::string url, FormFields fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.formFields = std::move(fields);
  return request;
}

HttpRequest HttpRequest::postMultipart(std::string url, FormFields fields,
                                       std::vector<MultipartPart> parts) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.formFields = std::move(fields);
  request.parts = std::move(parts);
  return request;
}

HttpRequest HttpRequest::post(std::string url, Data body, std::string contentType) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  if (!contentType.empty()) request.headers.set("Content-Type", std::move(contentType));
  return request;
}

HttpRequest HttpRequest::post(std::string url, std::string_view body, std::string contentType) {
  // Copies the bytes by length, so embedded NULs survive and the view need not outlive the call.
  return post(std::move(url), Data(body.begin(), body.end()), std::move(contentType));
}

}  // namespace platform
