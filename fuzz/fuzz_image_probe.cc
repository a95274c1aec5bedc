// Fuzzing both image size probes, the classic and the modern one, on a file holding the input. The
// file is this process's own (made with mkstemp once, removed at exit), so parallel fuzzers never
// share a path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/image_probe.h"
#include "fuzz_check.h"

namespace lumivert::fuzzing {
namespace {

class ImageFile {
 public:
  ImageFile() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base && *base ? base : "/tmp") + "/lumivert-probe-XXXXXX.gif";
    fd_ = ::mkstemps(path_.data(), 4);
    require(fd_ >= 0, "the probe's file can be made");
  }
  ~ImageFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  const std::string& write(const std::uint8_t* data, std::size_t size) {
    require(::ftruncate(fd_, 0) == 0, "the probe's file empties");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      require(n > 0, "the probe's file takes the input");
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

std::uint16_t little_endian(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t big_endian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

bool starts_with(const std::uint8_t* data, std::size_t size, std::size_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return at + length <= size && std::memcmp(data + at, text, length) == 0;
}

// The modern probe's properties; kind is what the classic probe gave, width and height its size.
void check_modern(const std::string& path, const std::uint8_t* data, std::size_t size,
                  lumivert::ImageKind kind, std::uint16_t width, std::uint16_t height) {
  using lumivert::ImageKind;
  const std::optional<lumivert::ImageDimensions> found = lumivert::probe_modern_image(path);
  require(found.has_value(), "the modern probe opens a regular file");
  if (found->kind == ImageKind::None) {
    require(found->width == 0 && found->height == 0, "no modern size is 0 by 0");
  } else {
    require(found->width > 0 && found->height > 0, "a modern size has no side of 0");
  }

  // A GIF gets the classic size unless a side of it is 0.
  if (kind == ImageKind::Gif) {
    const bool sized = width > 0 && height > 0;
    require(found->kind == (sized ? ImageKind::Gif : ImageKind::None) &&
                (!sized || (found->width == width && found->height == height)),
            "a GIF's modern size is its classic size");
  }
  switch (found->kind) {
    case ImageKind::None: break;
    case ImageKind::Gif:
      require(kind == ImageKind::Gif, "only what the classic probe takes for a GIF is one");
      break;
    case ImageKind::Jpeg:
      require(starts_with(data, size, 0, "\xFF\xD8") && found->width <= 0xFFFF &&
                  found->height <= 0xFFFF,
              "a JPEG size comes from a file starting with a start of image");
      break;
    case ImageKind::Png:
      require(size >= 24 && starts_with(data, size, 0, "\x89PNG\r\n\x1A\n") &&
                  found->width == big_endian32(data + 16) &&
                  found->height == big_endian32(data + 20) && found->width <= 0x7FFFFFFF &&
                  found->height <= 0x7FFFFFFF,
              "a PNG's size is its IHDR's");
      break;
    case ImageKind::Webp: {
      const bool extended = starts_with(data, size, 12, "VP8X");
      const std::uint32_t largest = extended ? std::uint32_t{1} << 24 : std::uint32_t{1} << 14;
      require(size >= 25 && starts_with(data, size, 0, "RIFF") &&
                  starts_with(data, size, 8, "WEBP") &&
                  (extended || starts_with(data, size, 12, "VP8 ") ||
                   starts_with(data, size, 12, "VP8L")) &&
                  found->width <= largest && found->height <= largest,
              "a WebP size comes from its first chunk");
      break;
    }
  }
}

}  // namespace
}  // namespace lumivert::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivert;
  using namespace lumivert::fuzzing;
  static ImageFile file;
  const std::string& path = file.write(data, size);

  std::uint16_t width = 7;
  std::uint16_t height = 9;
  const ImageKind kind = probe_image_size(path, width, height);

  // The file opens, so whatever is not recognised gives 0 by 0.
  if (kind == ImageKind::None) require(width == 0 && height == 0, "no size is 0 by 0");

  // "GIF" decides before anything else, and the screen size lies at offsets 6 to 9.
  const bool gif = size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F';
  if (gif && size >= 10) {
    require(kind == ImageKind::Gif, "a GIF header of 10 bytes or more is a GIF");
    require(width == little_endian(data + 6) && height == little_endian(data + 8),
            "a GIF's size is its logical screen size");
  }
  if (gif && size < 10) require(kind == ImageKind::None, "a cut GIF header gives no size");

  // A JPEG size needs the JFIF mark at offset 6 and at least the header and one frame header.
  if (kind == ImageKind::Jpeg) {
    require(
        !gif && size >= 16 && data[6] == 'J' && data[7] == 'F' && data[8] == 'I' && data[9] == 'F',
        "only a JFIF file gives a JPEG size");
  }
  if (!gif &&
      !(size >= 10 && data[6] == 'J' && data[7] == 'F' && data[8] == 'I' && data[9] == 'F')) {
    require(kind == ImageKind::None, "anything else gives no size");
  }

  check_modern(path, data, size, kind, width, height);
  return 0;
}
