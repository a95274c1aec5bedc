// The image size probe (placeholder: nothing recognised).
#include "html/image_probe.h"

namespace lumivert {

ImageKind probe_image_size(const std::string& path, std::uint16_t& width, std::uint16_t& height) {
  (void)path;
  (void)width;
  (void)height;
  return ImageKind::None;
}

std::optional<std::uint16_t> read_be16(std::FILE* stream) {
  const int high = std::fgetc(stream);
  const int low = std::fgetc(stream);
  if (high == EOF || low == EOF) return std::nullopt;
  return static_cast<std::uint16_t>(high * 256 + low);
}

}  // namespace lumivert
