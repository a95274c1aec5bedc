// Decoding for the modern page.
#include "analysis/decode.h"

namespace lumivert {

bool decode_to_utf8(std::string_view bytes, const char* /*fallback*/, std::string& out) {
  out.assign(bytes);
  return true;
}

}  // namespace lumivert
