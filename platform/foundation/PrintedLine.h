// The one door for what a program prints. A line may carry text from outside (a path or a field
// a client sent, a name from a file the user named, a reason a service gave): on its way to a
// terminal every credential in it is cut (SecretMask.h), every control byte is written as "\xHH"
// so that it can neither start a line of its own nor move the cursor or hide what follows, and
// its length is bounded so that a field of megabytes still prints as a line a person reads.
//
// Everything here reads its text once, start to end, and reads no more of a long text than a
// line can show (and a bounded lead after it, so that a credential is read whole): a hostile
// text of any size costs the time and memory of a line. Any thread.
#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The most characters of one text from outside (a field's value or name, a path, a file's name)
// a line shows.
inline constexpr size_t kShownCharacters = 200;
// The most characters one printed line shows: room for the words around a few shown fields.
inline constexpr size_t kPrintedLineCharacters = 1000;

// `text` as a line shows it, in at most `limit` characters (a UTF-8 sequence is one, an escape
// four). Every credential is cut as maskSecrets cuts it; each control byte (below 0x20, 0x7f, the
// C1 controls U+0080..U+009F) and each byte that is not part of valid UTF-8 is written as
// "\xHH". When that is longer than `limit`, it is cut (never inside an escape or a character)
// and followed by "… (<size of text> bytes)", the mark counted within the limit; a `limit`
// shorter than the mark shows the mark alone.
std::string printedText(std::string_view text, size_t limit = kShownCharacters);

// Writes printedText(line, kPrintedLineCharacters) and a line break to `stream` in one write,
// flushed, never between the lines another call writes. A write that fails (a terminal that is
// gone, a closed pipe) is let go: the line has nowhere else to go. Any thread.
void printLine(std::FILE* stream, std::string_view line);

// The same for each line of `lines` (split at "\n"; a last "\n" ends the last line), all of them
// in one write, so that a block of lines is never split by another.
void printLines(std::FILE* stream, std::string_view lines);

// Writes `text` as it is printed in pieces: each line of it (split at "\n") shown as printLine
// shows one, and a line break wherever `text` has one, so that a text not ending in one leaves
// its line open for the next piece. One write, flushed.
void printText(std::FILE* stream, std::string_view text);

// A terminal's progress line, written over the one before it ("\r", the line, the rest of the
// row cleared) and ended with a line break when `last`. The only control bytes a line of ours may
// send, so they are the door's and never a caller's.
void printProgress(std::FILE* stream, std::string_view line, bool last);

// fmt::print through the door: what every line a command or a peer prints goes through, so that
// no new line can skip the mask, the escapes or the bound (scripts/check-printing keeps it so).
template <typename... T>
void print(std::FILE* stream, fmt::format_string<T...> format, T&&... args) {
  printText(stream, fmt::format(format, std::forward<T>(args)...));
}

template <typename... T>
void print(fmt::format_string<T...> format, T&&... args) {
  printText(stdout, fmt::format(format, std::forward<T>(args)...));
}

}  // namespace platform
