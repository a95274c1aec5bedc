// The image size probe: width and height from GIF and JFIF headers, and for the modern page
// also from any JPEG, PNG and WebP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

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

// Where a run looks for the image files its documents name.
struct ImageFolder {
  bool enabled = true;        // false: no file is opened, every image counts as missing
  std::string prefix;         // put before every name: empty, or a folder ending in "/"
  bool only_beneath = false;  // a name that is absolute or holds a ".." part counts as missing
};

// What the probe found for one name; opened is false for a name it could not open.
struct ImageSize {
  ImageKind kind = ImageKind::None;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool opened = false;
};

// The sizes a run has probed, by image name as written in the documents.
struct ImageSizes {
  ImageFolder folder;
  std::unordered_map<std::string, ImageSize> by_name;
  std::size_t name_bytes = 0;  // the length of all names held
};

// As probe_image_size, but a name probed before in the run gets the answer it got then, even if
// the file has changed or gone since.
ImageKind lookup_image_size(ImageSizes& sizes, const std::string& path, std::uint16_t& width,
                            std::uint16_t& height);

// What the modern probe found in a file.
struct ImageDimensions {
  ImageKind kind = ImageKind::None;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The sizes the modern probe has found in a run, by path.
struct ModernImageSizes {
  ImageFolder folder;
  std::unordered_map<std::string, std::optional<ImageDimensions>> by_path;
  std::size_t path_bytes = 0;  // the length of all paths held
};

// The modern probe: GIF, any JPEG (JFIF, Exif or bare), PNG (IHDR) and WebP (VP8, VP8L, VP8X).
// nullopt when path names no regular file or it cannot be opened; kind None at 0 by 0 for a
// file whose header is not recognised, is cut or corrupt, or gives a side of 0.
std::optional<ImageDimensions> probe_modern_image(const std::string& path);

// As probe_modern_image, but a path probed before in the run gets the answer it got then.
std::optional<ImageDimensions> find_modern_image(ModernImageSizes& sizes, const std::string& path);

}  // namespace lumivert
