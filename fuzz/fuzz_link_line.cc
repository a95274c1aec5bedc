// Fuzzing the link pass on arbitrary bytes. The first byte's bit 0 picks smart anchors; the rest
// is the line. Image names in the line are probed relative to the current folder, read only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "classic/links.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lumivert::fuzzing::require;
  if (size == 0) return 0;
  const bool smart = (data[0] & 1) != 0;
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The pass appends to what the caller's buffer holds already and leaves that alone.
  constexpr std::string_view Before = "kept<";
  std::string out(Before);
  lumivert::ImageSizes images;
  const lumivert::FileFolder here;
  lumivert::link_line(line, smart, images, here, out);
  require(out.starts_with(Before), "the text already in the buffer stays");
  const std::string_view linked = std::string_view(out).substr(Before.size());

  // A line holding neither "." nor ":" comes back unchanged: no token is examined.
  if (line.find_first_of(".:") == std::string::npos) {
    require(linked == line, "a line without '.' and ':' is returned unchanged");
  }

  // Shortening a long delimiter run drops characters, but never a "<" or "&": in a page each
  // begins a tag or an entity. Tokens hold neither, so anchors and images only add to them.
  for (const char c : {'<', '&'}) {
    require(std::count(linked.begin(), linked.end(), c) >= std::count(line.begin(), line.end(), c),
            "no '<' or '&' of the line is lost");
  }

  std::string again;
  lumivert::ImageSizes fresh;
  lumivert::link_line(line, smart, fresh, here, again);
  require(again == linked, "the same line gives the same result");
  return 0;
}
