/*
 * Compares property-list values by walking arrays and dictionaries recursively down to their
 * leaves, and keeps one scratch folder whose lifetime is tied to a static object.
 */
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "platform/foundation/FileUtil.h"

namespace tidora::fuzz {

bool sameValue(const platform::Value& a, const platform::Value& b) {
  using Type = platform::Value::Type;
  // With the types known to be equal, the switch on one side is enough to read both through the
  // same accessor.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Real: {
      const double x = *a.asReal();
      const double y = *b.asReal();
      // Two infinities of the same sign are equal here, and so are 0.0 and -0.0.
      return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case Type::Date: {
      const double x = a.asDate()->secondsSince1970;
      const double y = b.asDate()->secondsSince1970;
      return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case Type::Array: {
      const auto& x = *a.arrayPtr();
      const auto& y = *b.arrayPtr();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!sameValue(x[i], y[i])) return false;
      }
      return true;
    }
    case Type::Dictionary: {
      const auto& x = *a.dictionaryPtr();
      const auto& y = *b.dictionaryPtr();
      if (x.size() != y.size()) return false;
      // Only one iterator is tested against its end, which the size check above allows. Both sides
      // must yield their keys in the same order.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !sameValue(i->second, j->second)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    auto made = platform::createTemporaryDirectory(std::filesystem::temp_directory_path(ec),
                                                   "tidora-fuzz-");
    if (!made) std::abort();
    path_ = std::move(*made);
  }
  ~ScratchFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still pointed to it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& scratchFolder() {
  static const ScratchFolder folder;
  return folder.path();
}

}  // namespace tidora::fuzz
