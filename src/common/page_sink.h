// Where a page goes: piece by piece to a write function, so that memory stays bounded on pages
// that grow far beyond their input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivert {

// A page is handed over in pieces of about this size.
constexpr std::size_t PageChunk = 1 << 16;

struct PageSink {
  void* context = nullptr;
  // Takes the next piece of the page; false when it could not, and the rest is then dropped.
  bool (*write)(void* context, std::string_view piece) = nullptr;
  bool failed = false;  // a write refused a piece
};

// Hands page to the sink, unless it has refused a piece before, and empties it.
inline void flush_page(std::string& page, PageSink& sink) {
  if (!sink.failed && !page.empty() && !sink.write(sink.context, page)) sink.failed = true;
  page.clear();
}

}  // namespace lumivert
