/*
 * Builds a deflated zip in a string by giving minizip file callbacks that work on memory. makeZip
 * passes its MemoryFile as the opaque pointer, openFile hands it back as the stream, and the
 * callbacks that read, write, tell and seek work on it. Entries are written one after another, and
 * the first failure ends the loop.
 */
#include "tools/peers/ZipBuilder.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// minizip writes through these callbacks into one growing string, so a package never needs a
// temporary file.
struct MemoryFile {
  std::string bytes;
  uint64_t position = 0;
};

voidpf openFile(voidpf opaque, const void*, int) {
  return opaque;
}

uLong readFile(voidpf, voidpf stream, void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const uint64_t available =
      file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
  const uLong n = static_cast<uLong>(std::min<uint64_t>(size, available));
  std::memcpy(buf, file->bytes.data() + file->position, n);
  file->position += n;
  return n;
}

uLong writeFile(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  // Bytes inside the string are overwritten, as when minizip goes back to complete an entry's
  // header; only what passes the end grows it: 5 bytes at position 8 of 10 make it 13.
  if (file->position + size > file->bytes.size()) file->bytes.resize(file->position + size);
  std::memcpy(file->bytes.data() + file->position, buf, size);
  file->position += size;
  return size;
}

ZPOS64_T tellFile(voidpf, voidpf stream) {
  return static_cast<MemoryFile*>(stream)->position;
}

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
  // The position may lie past the end: a read there gives 0 bytes, and a write fills the gap with
  // zeros.
  file->position = base + offset;
  return 0;
}

int closeFile(voidpf, voidpf) {
  return 0;
}
int errorFile(voidpf, voidpf) {
  return 0;
}

}  // namespace

std::optional<std::string> makeZip(const std::vector<ZipEntry>& entries) {
  MemoryFile file;
  zlib_filefunc64_def io{};
  io.zopen64_file = openFile;
  io.zread_file = readFile;
  io.zwrite_file = writeFile;
  io.ztell64_file = tellFile;
  io.zseek64_file = seekFile;
  io.zclose_file = closeFile;
  io.zerror_file = errorFile;
  io.opaque = &file;

  zipFile zip = zipOpen2_64("memory.zip", APPEND_STATUS_CREATE, nullptr, &io);
  if (zip == nullptr) return std::nullopt;
  bool ok = true;
  for (const auto& [name, content] : entries) {
    if (name.empty()) {
      ok = false;
      break;
    }
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
      ok = false;
      break;
    }
    ok = zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK;
    // `ok` comes last so that the entry is closed even when its write failed.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    if (!ok) break;
  }
  // zipClose comes first in the condition because it must release the handle after a failure too;
  // it also writes the central directory, without which the bytes are incomplete.
  if (zipClose(zip, nullptr) != ZIP_OK || !ok) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace platform
