// The common line reader over a document held in memory.
#include "analysis/line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumivert {

namespace {

// A pipe is read in pieces of this size; the storage grows as needed.
constexpr std::size_t Chunk = 1 << 16;

// Compacts text in place, every "\r" directly before a "\n" dropped, and returns the new size.
std::size_t drop_carriage_returns(char* text, std::size_t size) {
  const void* found = std::memchr(text, '\r', size);
  if (found == nullptr) return size;
  std::size_t out = static_cast<std::size_t>(static_cast<const char*>(found) - text);
  for (std::size_t in = out; in < size; ++in) {
    if (text[in] == '\r' && in + 1 < size && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  return out;
}

// Makes room for capacity bytes, keeping what the document holds.
void reserve(Document& document, std::size_t capacity) {
  if (capacity <= document.capacity) return;
  auto storage = std::make_unique_for_overwrite<char[]>(capacity);
  if (document.size > 0) std::memcpy(storage.get(), document.storage.get(), document.size);
  document.storage = std::move(storage);
  document.capacity = capacity;
}

// How much room a document from input is expected to need: a regular file takes its size and
// one byte more, so that a single read reaches its end.
std::size_t expected_size(std::FILE* input) {
  const int descriptor = fileno(input);
  struct stat info {};
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return Chunk;
  const auto size = static_cast<std::uintmax_t>(info.st_size < 0 ? 0 : info.st_size);
  return static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, MaxDocumentBytes));
}

}  // namespace

bool read_document(std::FILE* input, Document& document) {
  document.size = 0;
  reserve(document, expected_size(input));
  bool ok = true;
  while (document.size < MaxDocumentBytes) {
    if (document.size == document.capacity) {
      reserve(document, std::min(document.capacity * 2, MaxDocumentBytes));
    }
    const std::size_t want = document.capacity - document.size;
    const std::size_t got = std::fread(document.storage.get() + document.size, 1, want, input);
    document.size += got;
    if (got < want) {
      ok = std::ferror(input) == 0;
      break;
    }
  }
  document.size = drop_carriage_returns(document.storage.get(), document.size);
  return ok;
}

void normalize_line_ends(std::string& text) {
  text.resize(drop_carriage_returns(text.data(), text.size()));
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
