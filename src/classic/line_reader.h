// The classic line reader: the first pass over a document reads its lines through it and notes
// where they lie, the second takes the very same lines from the notes, so the n-th line
// classified is the n-th line converted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "classic/line_tables.h"
#include "common/document.h"

namespace lumivert {

// A line holds at most this many characters, its line end included; longer lines come in pieces.
constexpr std::size_t LineLimit = 1023;

// No accepted document is longer than this: every line takes at most LineLimit characters plus
// the "\r" of a "\r\n" line end, and reading one line past the limit decides a refusal.
constexpr std::size_t MaxDocumentBytes = (MaxLines + 1) * (LineLimit + 1) + 1;

// A position in a document held in memory.
struct LineReader {
  std::string_view text;
  std::size_t pos = 0;
  // The first NUL byte at or after pos, or text.size() when there is none; looked up again
  // whenever the reader reaches it, which includes the start.
  std::size_t next_nul = 0;
};

// Delivers the next line: up to and including its "\n", at most LineLimit characters, cut at a
// NUL byte (the rest of the piece is consumed with it). Returns false when nothing is left.
// Defined here, so that reading a line costs no call.
inline bool read_line(LineReader& reader, std::string_view& line) {
  const std::size_t left = reader.text.size() - reader.pos;
  if (left == 0) return false;
  const char* start = reader.text.data() + reader.pos;
  const std::size_t span = std::min(left, LineLimit);
  const void* newline = std::memchr(start, '\n', span);
  const std::size_t piece =
      newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1 : span;
  // A NUL ends the line's content; the rest of the piece is consumed with it. Most documents
  // hold none, so the search runs once to the end and again only after the reader passed a NUL.
  if (reader.next_nul <= reader.pos) {
    const void* nul = std::memchr(start, '\0', left);
    reader.next_nul =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) + reader.pos
            : reader.text.size();
  }
  const std::size_t length = std::min(piece, reader.next_nul - reader.pos);
  reader.pos += piece;
  line = std::string_view(start, length);
  return true;
}

}  // namespace lumivert
