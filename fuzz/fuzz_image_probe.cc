// Fuzzing the image size probe on a file holding the input. The file is this process's own
// (made with mkstemp once, removed at exit), so parallel fuzzers never share a path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "html/image_probe.h"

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
  return 0;
}
