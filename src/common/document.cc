// Reading a whole document into memory, and its line ends.
#include "common/document.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lumivert {

namespace {

// A pipe is read in pieces of this size; the storage grows as needed.
constexpr std::size_t Chunk = 1 << 16;

// Compacts text in place, every "\r" directly before a "\n" dropped, and returns the new size.
// Each "\r" is found with memchr, and the bytes up to it move down in one piece.
std::size_t drop_carriage_returns(char* text, std::size_t size) {
  std::size_t out = 0;
  std::size_t in = 0;
  for (;;) {
    const void* found = std::memchr(text + in, '\r', size - in);
    const std::size_t cr =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - text);
    if (out != in) std::memmove(text + out, text + in, cr - in);
    out += cr - in;
    if (cr == size) return out;
    in = cr + 1;
    if (in == size || text[in] != '\n') text[out++] = '\r';
  }
}

// Makes room for capacity bytes, keeping what the document holds.
void reserve(Document& document, std::size_t capacity) {
  if (capacity <= document.storage.capacity()) return;
  DocumentStorage storage(capacity);
  if (document.size > 0) std::memcpy(storage.data(), document.storage.data(), document.size);
  document.storage = std::move(storage);
}

// How much room a document from input is expected to need: a regular file takes its size and
// one byte more, so that a single read reaches its end.
std::size_t expected_size(std::FILE* input, std::size_t limit) {
  const int descriptor = fileno(input);
  struct stat info {};
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::min(Chunk, limit);
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size < 0 ? 0 : info.st_size);
  return static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, limit));
}

}  // namespace

bool read_document_bytes(std::FILE* input, Document& document, std::size_t limit) {
  document.size = 0;
  return read_more_document_bytes(input, document, limit);
}

bool read_more_document_bytes(std::FILE* input, Document& document, std::size_t limit) {
  if (document.size < limit) {
    reserve(document, document.size + expected_size(input, limit - document.size));
  }
  bool ok = true;
  while (document.size < limit) {
    const std::size_t capacity = document.storage.capacity();
    if (document.size == capacity) reserve(document, std::min(capacity * 2, limit));
    const std::size_t want = document.storage.capacity() - document.size;
    const std::size_t got = std::fread(document.storage.data() + document.size, 1, want, input);
    document.size += got;
    if (got < want) {
      ok = std::ferror(input) == 0;
      break;
    }
  }
  return ok;
}

void assign_document(Document& document, std::string_view bytes) {
  document.size = 0;
  // The storage is never empty, so that the text always has an address.
  reserve(document, std::max<std::size_t>(bytes.size(), 1));
  if (!bytes.empty()) std::memcpy(document.storage.data(), bytes.data(), bytes.size());
  document.size = bytes.size();
}

void normalize_line_ends(Document& document) {
  document.size = drop_carriage_returns(document.storage.data(), document.size);
}

void normalize_line_ends(std::string& text) {
  text.resize(drop_carriage_returns(text.data(), text.size()));
}

}  // namespace lumivert
