/*
 * Reads the app's four registration strings in three steps: fromBundle() names the path,
 * fromFile() reads the property list there, and fromPropertyList() picks out the entry. A failure
 * at any step comes back as nullopt. The readers check only that the strings are present; their
 * form is judged by isWellFormed(), which the caller has to ask for.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"

#include <algorithm>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

namespace tidora {
namespace {

bool allOf(std::string_view text, size_t length, std::string_view alphabet) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [&](char c) {
           return alphabet.find(c) != std::string_view::npos;
         });
}

}  // namespace

std::optional<LMRegistration> LMRegistration::fromPropertyList(
    const platform::Value& registrations) {
  const platform::Value& entry = registrations[kNetworkKey];
  LMRegistration registration;
  const std::pair<const char*, std::string*> fields[] = {
      {"appKey", &registration.appKey},
      {"appSecret", &registration.appSecret},
      {"sourceKey", &registration.sourceKey},
      {"makerAccountId", &registration.makerAccountId},
  };
  for (const auto& [key, field] : fields) {
    const std::string* text = entry[key].stringPtr();
    // One absent or non-string value rejects the whole entry, so a half-filled registration is
    // never returned.
    if (text == nullptr) return std::nullopt;
    *field = *text;
  }
  return registration;
}

std::optional<LMRegistration> LMRegistration::fromFile(const std::filesystem::path& path) {
  const std::optional<platform::Value> plist = platform::readShippedPropertyList(path);
  if (!plist) return std::nullopt;
  return fromPropertyList(*plist);
}

std::optional<LMRegistration> LMRegistration::fromBundle() {
  return fromFile(platform::Bundle::main().path() / kFileName);
}

bool LMRegistration::isWellFormed() const {
  constexpr std::string_view kDigits = "0123456789";
  // Letters match in lower case only, so a secret containing "AB" fails.
  return allOf(appKey, 10, kDigits) && allOf(appSecret, 32, "0123456789abcdef") &&
         allOf(sourceKey, 10, kDigits) && allOf(makerAccountId, 10, kDigits) && sourceKey != appKey;
}

}  // namespace tidora
