#include "platform/foundation/PropertyList.h"

#include <cstring>

#include "platform/foundation/BinaryPropertyList.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/XmlPropertyList.h"

namespace platform {
namespace {

constexpr std::string_view kBinaryMagic = "bplist";

// The path of the first null inside `value` ("" for the value itself, else "/key/3/..."), or
// nullopt when there is none. Tells the caller which entry made the value unwritable.
std::optional<std::string> findNull(const Value& value) {
  if (value.isNull()) return std::string();
  if (const auto* array = value.arrayPtr()) {
    for (size_t i = 0; i < array->size(); ++i) {
      if (auto inner = findNull((*array)[i])) return "/" + std::to_string(i) + *inner;
    }
  } else if (const auto* dictionary = value.dictionaryPtr()) {
    for (const auto& [key, item] : *dictionary) {
      if (auto inner = findNull(item)) return "/" + key + *inner;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Value> parsePropertyList(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.empty()) {
    if (error) *error = "property list: empty input";
    return std::nullopt;
  }
  const bool binary = bytes.size() >= kBinaryMagic.size() &&
                      std::memcmp(bytes.data(), kBinaryMagic.data(), kBinaryMagic.size()) == 0;
  return binary ? internal::readBinaryPropertyList(bytes, error)
                : internal::readXmlPropertyList(bytes, error);
}

std::optional<Value> parsePropertyList(std::string_view bytes, std::string* error) {
  return parsePropertyList(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      error);
}

std::optional<Data> serializePropertyList(const Value& value, PlistFormat format,
                                          std::string* error) {
  if (const auto where = findNull(value)) {
    if (error) *error = "property list: cannot hold null (at '" + *where + "')";
    return std::nullopt;
  }
  return format == PlistFormat::Binary ? internal::writeBinaryPropertyList(value, error)
                                       : internal::writeXmlPropertyList(value, error);
}

std::optional<Value> readPropertyListFile(const std::filesystem::path& path, std::string* error) {
  // readFile answers a folder, a missing file or a read error as a failure, never a throw.
  const std::optional<Data> bytes = readFile(path, error);
  if (!bytes) return std::nullopt;
  std::string parseError;
  auto value = parsePropertyList(std::span<const uint8_t>(*bytes), &parseError);
  if (!value && error) *error = path.string() + ": " + parseError;
  return value;
}

}  // namespace platform
