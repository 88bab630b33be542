#include "src/common/ZipPackage.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tidora {
namespace {

// Made by a Unix host: the upper half of the external attributes holds the file's mode.
constexpr unsigned kHostUnix = 3;

// minizip reads through these callbacks from the bytes in memory.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
};

voidpf openFile(voidpf opaque, const void*, int) {
  return opaque;
}

uLong readFile(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const uint64_t available = file->bytes.size() - file->position;
  const uLong n = static_cast<uLong>(std::min<uint64_t>(size, available));
  if (n > 0) std::memcpy(buffer, file->bytes.data() + file->position, n);
  file->position += n;
  return n;
}

uLong writeFile(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T tellFile(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->position;
}

// Offsets come from the archive: one past the end is refused here rather than read as nothing.
long seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = file->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = file->bytes.size();
      break;
    case ZLIB_FILEFUNC_SEEK_SET:
      break;
    default:
      return -1;
  }
  if (offset > file->bytes.size() - base) return -1;
  file->position = base + offset;
  return 0;
}

int closeFile(voidpf, voidpf) {
  return 0;
}

int errorFile(voidpf, voidpf) {
  return 0;
}

class ZipReader {
 public:
  explicit ZipReader(std::span<const uint8_t> bytes) : file_{bytes} {
    zlib_filefunc64_def io{};
    io.zopen64_file = openFile;
    io.zread_file = readFile;
    io.zwrite_file = writeFile;
    io.ztell64_file = tellFile;
    io.zseek64_file = seekFile;
    io.zclose_file = closeFile;
    io.zerror_file = errorFile;
    io.opaque = &file_;
    zip_ = unzOpen2_64("package", &io);
  }
  ~ZipReader() {
    if (zip_ != nullptr) unzClose(zip_);
  }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  unzFile get() const { return zip_; }

 private:
  MemoryFile file_;
  unzFile zip_ = nullptr;
};

std::nullopt_t fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// A name is safe when it stays inside the folder it is unpacked into: relative, without ".."
// steps and without backslashes that another unzipper might read as separators.
bool isSafeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  if (name.size() > 1 && name[1] == ':') return false;
  for (const auto& step : std::filesystem::path(name)) {
    if (step == "..") return false;
  }
  return true;
}

// Unpacks the current entry, adding to `total`; false when it is damaged or the package grows
// beyond `maxBytes`.
bool unpackCurrent(unzFile zip, platform::Data& contents, uint64_t& total, uint64_t maxBytes) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  uint8_t buffer[16384];
  int read = 0;
  bool withinBound = true;
  while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
    total += static_cast<uint64_t>(read);
    if (total > maxBytes) {
      withinBound = false;
      break;
    }
    contents.insert(contents.end(), buffer, buffer + read);
  }
  // A CRC mismatch shows up when the entry is closed.
  const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
  return withinBound && read == 0 && closed;
}

}  // namespace

std::optional<std::vector<ZipPackageEntry>> readZipPackage(std::span<const uint8_t> bytes,
                                                           std::string* error, uint64_t maxBytes) {
  const ZipReader zip(bytes);
  if (zip.get() == nullptr) return fail(error, "not a zip archive");
  std::vector<ZipPackageEntry> entries;
  uint64_t total = 0;
  int status = unzGoToFirstFile(zip.get());
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return fail(error, "damaged entry");
    }
    if (info.size_filename >= sizeof name) return fail(error, "entry name too long");
    ZipPackageEntry entry{.name = std::string(name, info.size_filename)};
    if (!isSafeName(entry.name)) return fail(error, "unsafe entry name: " + entry.name);
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    if ((info.version >> 8) == kHostUnix && S_ISLNK(mode)) {
      return fail(error, "symbolic link: " + entry.name);
    }
    entry.folder = entry.name.back() == '/';
    if (!entry.folder && !unpackCurrent(zip.get(), entry.contents, total, maxBytes)) {
      return fail(error,
                  total > maxBytes ? "package too large" : "damaged contents: " + entry.name);
    }
    entries.push_back(std::move(entry));
    status = unzGoToNextFile(zip.get());
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) return fail(error, "damaged archive");
  return entries;
}

}  // namespace tidora
