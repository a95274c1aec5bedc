// The common line reader over a document held in memory.
#include "analysis/line_reader.h"

#include <algorithm>
#include <cstring>

namespace lumivert {

bool read_document(std::FILE* input, std::string& text) {
  text.clear();
  constexpr std::size_t Chunk = 1 << 16;
  bool ok = true;
  while (text.size() < MaxDocumentBytes) {
    const std::size_t old_size = text.size();
    const std::size_t want = std::min(Chunk, MaxDocumentBytes - old_size);
    text.resize(old_size + want);
    const std::size_t got = std::fread(text.data() + old_size, 1, want, input);
    text.resize(old_size + got);
    if (got < want) {
      ok = std::ferror(input) == 0;
      break;
    }
  }
  normalize_line_ends(text);
  return ok;
}

void normalize_line_ends(std::string& text) {
  const std::size_t first = text.find("\r\n");
  if (first == std::string::npos) return;
  // Compact in place: every "\r" directly before a "\n" goes.
  char* data = text.data();
  const std::size_t size = text.size();
  std::size_t out = first;
  for (std::size_t in = first; in < size; ++in) {
    if (data[in] == '\r' && in + 1 < size && data[in + 1] == '\n') continue;
    data[out++] = data[in];
  }
  text.resize(out);
}

bool read_line(LineReader& reader, std::string_view& line) {
  const std::size_t left = reader.text.size() - reader.pos;
  if (left == 0) return false;
  const char* start = reader.text.data() + reader.pos;
  const std::size_t span = std::min(left, LineLimit);
  const void* newline = std::memchr(start, '\n', span);
  const std::size_t piece =
      newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1 : span;
  // A NUL ends the line's content; the rest of the piece is consumed with it. Most documents
  // hold none, so the search runs once to the end and again only after the reader passed a NUL.
  if (!reader.nul_known || reader.next_nul < reader.pos) {
    const void* nul = std::memchr(start, '\0', left);
    reader.next_nul =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) + reader.pos
            : reader.text.size();
    reader.nul_known = true;
  }
  const std::size_t length = std::min(piece, reader.next_nul - reader.pos);
  reader.pos += piece;
  line = std::string_view(start, length);
  return true;
}

}  // namespace lumivert
