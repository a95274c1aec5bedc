// The image size probe: width and height from GIF and JFIF headers, and for the modern page
// also from any JPEG, PNG and WebP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/file.h"

namespace lumivert {

enum class ImageKind {
  None = 0,
  Gif = 1,
  Jpeg = 2,
  Png = 3,
  Webp = 4,
};

// Reads the size of the image at path. Gif or Jpeg: width and height set. None for a file that
// was opened but not recognised: both set to 0. None for a file that cannot be opened (or is not
// a regular file): both left untouched.
ImageKind probe_image_size(const std::string& path, std::uint16_t& width, std::uint16_t& height);

// What the probe found for one name; opened is false for a name it could not open.
struct ImageSize {
  ImageKind kind = ImageKind::None;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool opened = false;
};

// What the modern probe found in a file.
struct ImageDimensions {
  ImageKind kind = ImageKind::None;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The answers a probe gave in a run, by image name as the lookup was given it. Each name is
// probed once per cache (one a thread): a name probed before gets the answer it got then, even if
// the file has changed or gone since. The names held are bounded in number and in length.
template <typename Answer>
struct ImageCache {
  std::unordered_map<std::string, Answer> by_name;
  std::size_t name_bytes = 0;  // the length of all names held
};

// The classic probe's answers, and the modern probe's (nullopt for a name it could not open).
using ImageSizes = ImageCache<ImageSize>;
using ModernImageSizes = ImageCache<std::optional<ImageDimensions>>;

// As probe_image_size, with the file opened as folder says and the answer taken from sizes when
// the name was probed before.
ImageKind lookup_image_size(ImageSizes& sizes, const FileFolder& folder, const std::string& path,
                            std::uint16_t& width, std::uint16_t& height);

// The modern probe: GIF, any JPEG (JFIF, Exif or bare), PNG (IHDR) and WebP (VP8, VP8L, VP8X).
// nullopt when path names no regular file or it cannot be opened; kind None at 0 by 0 for a
// file whose header is not recognised, is cut or corrupt, or gives a side of 0.
std::optional<ImageDimensions> probe_modern_image(const std::string& path);

// As probe_modern_image, with the file opened as folder says and the answer taken from sizes
// when the path was probed before.
std::optional<ImageDimensions> find_modern_image(ModernImageSizes& sizes, const FileFolder& folder,
                                                 const std::string& path);

}  // namespace lumivert
