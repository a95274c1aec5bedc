// A document held in memory: read whole from a stream, its line ends made "\n".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/document_storage.h"

namespace lumivert {

// A document held in memory. Its storage is kept from one document to the next.
struct Document {
  DocumentStorage storage;
  std::size_t size = 0;

  std::string_view text() const { return {storage.data(), size}; }
};

// Reads a whole document of at most limit bytes as it is (replacing the contents). Returns false
// on a read error; the document then holds what was read.
bool read_document_bytes(std::FILE* input, Document& document, std::size_t limit);

// Reads on from input after what document holds, until it holds limit bytes or input ends.
bool read_more_document_bytes(std::FILE* input, Document& document, std::size_t limit);

// Replaces the document's contents with a copy of bytes.
void assign_document(Document& document, std::string_view bytes);

// Turns every "\r\n" of the document into "\n"; a lone "\r" stays.
void normalize_line_ends(Document& document);

// Turns every "\r\n" of text into "\n"; a lone "\r" stays.
void normalize_line_ends(std::string& text);

}  // namespace lumivert
