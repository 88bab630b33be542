#include "platform/foundation/PrintedLine.h"

#include <algorithm>

#include "platform/foundation/ByteCount.h"
#include "platform/foundation/SecretMask.h"

namespace platform {
namespace {

// How far past what a line can show the mask reads, so that a credential that starts in the
// shown part is read as the credential it is, and a URL's password finds the "@" that ends it.
constexpr size_t kMaskedContextBytes = 4096;
// The most bytes one shown character takes.
constexpr size_t kLongestCharacterBytes = 4;
// The length of an escape, "\xHH".
constexpr size_t kEscapeLength = 4;

// The length of the character at `at` when it may be shown as it is: printable ASCII, or a valid
// UTF-8 sequence other than a C1 control. 0 when the byte there is to be escaped.
size_t shownCharacterAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead >= 0x20 && lead < 0x7f) return 1;
  size_t length = 0;
  unsigned char low = 0x80;  // the range of the byte after the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080..U+009F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// One fwrite: the stream's own lock keeps its bytes together, whatever other threads print. No
// lock of ours is held while the stream flushes, which may wait on a slow reader.
void writeWhole(std::FILE* stream, const std::string& text) {
  // Nothing to do about a failed write: a line has nowhere else to go.
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream));
  static_cast<void>(std::fflush(stream));
}

}  // namespace

std::string printedText(std::string_view text, size_t limit) {
  const size_t leadBytes =
      std::min(text.size(), limit * kLongestCharacterBytes + kMaskedContextBytes);
  const std::string masked = maskSecrets(text.substr(0, leadBytes));
  const std::string mark = "\u2026 (" + formatExactByteCount(text.size()) + ")";
  const size_t markCharacters = mark.size() - 2;  // the ellipsis is three bytes, one character
  const size_t keptLimit = limit > markCharacters ? limit - markCharacters : 0;
  std::string out;
  size_t characters = 0;
  size_t keptBytes = 0;  // out[0, keptBytes) is what a cut text keeps
  size_t at = 0;
  for (; at < masked.size() && characters <= limit;) {
    if (const size_t length = shownCharacterAt(masked, at)) {
      out.append(masked, at, length);
      at += length;
      characters += 1;
    } else {
      appendEscape(out, static_cast<unsigned char>(masked[at]));
      at += 1;
      characters += kEscapeLength;
    }
    if (characters <= keptLimit) keptBytes = out.size();
  }
  if (at == masked.size() && characters <= limit && leadBytes == text.size()) return out;
  out.resize(keptBytes);
  return out + mark;
}

void printLine(std::FILE* stream, std::string_view line) {
  writeWhole(stream, printedText(line, kPrintedLineCharacters) + "\n");
}

void printLines(std::FILE* stream, std::string_view lines) {
  if (lines.empty()) return;
  if (lines.ends_with('\n')) {
    printText(stream, lines);
  } else {
    printText(stream, std::string(lines) + '\n');
  }
}

void printText(std::FILE* stream, std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    shown += printedText(text.substr(0, end), kPrintedLineCharacters);
    if (end == text.size()) break;
    shown += '\n';
    text.remove_prefix(end + 1);
  }
  if (!shown.empty()) writeWhole(stream, shown);
}

void printProgress(std::FILE* stream, std::string_view line, bool last) {
  writeWhole(stream,
             "\r" + printedText(line, kPrintedLineCharacters) + (last ? "\x1b[K\n" : "\x1b[K"));
}

}  // namespace platform
