// The image size probe: width and height from GIF and JFIF headers.
#pragma once

#include <cstdint>
#include <string>

namespace lumivert {

enum class ImageKind {
  None = 0,
  Gif = 1,
  Jpeg = 2,
};

// Reads the size of the image at path. Gif or Jpeg: width and height set. None for a file that
// was opened but not recognised: both set to 0. None for a file that cannot be opened (or is not
// a regular file): both left untouched.
ImageKind probe_image_size(const std::string& path, std::uint16_t& width, std::uint16_t& height);

}  // namespace lumivert
