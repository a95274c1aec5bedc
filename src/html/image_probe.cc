// The image size probe: width and height from GIF and JFIF headers.
#include "html/image_probe.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "analysis/file.h"

namespace lumivert {
namespace {

// The probe looks at no more than this much of the file's start.
constexpr std::size_t HeaderSize = 16;
using Header = std::array<unsigned char, HeaderSize>;

constexpr std::string_view GifSignature = "GIF";
constexpr std::size_t GifSignatureAt = 0;
constexpr std::size_t GifWidthAt = 6;
constexpr std::size_t GifHeightAt = 8;

// The next two bytes of stream, high byte first; nullopt at the end of the stream.
std::optional<std::uint16_t> read_be16(std::FILE* stream) {
  const int high = std::fgetc(stream);
  if (high == EOF) return std::nullopt;
  const int low = std::fgetc(stream);
  if (low == EOF) return std::nullopt;
  return static_cast<std::uint16_t>(high << 8 | low);
}

constexpr std::string_view JfifSignature = "JFIF";
constexpr std::size_t JfifSignatureAt = 6;
constexpr std::size_t App0LengthAt = 4;
constexpr long App0PayloadAt = 6;

bool has_text_at(const Header& header, std::size_t present, std::size_t offset,
                 std::string_view text) {
  return offset + text.size() <= present &&
         std::memcmp(header.data() + offset, text.data(), text.size()) == 0;
}

std::uint16_t le16_at(const Header& header, std::size_t offset) {
  return static_cast<std::uint16_t>(header[offset] | header[offset + 1] << 8);
}

std::uint16_t be16_at(const Header& header, std::size_t offset) {
  return static_cast<std::uint16_t>(header[offset] << 8 | header[offset + 1]);
}

// The frame headers whose size the probe believes: baseline, extended sequential, and extended
// sequential with arithmetic coding. A progressive frame (0xC2) is passed over like any segment.
constexpr bool is_sized_frame(int code) {
  return code == 0xC0 || code == 0xC1 || code == 0xC9;
}

// Reads the height and width of a frame header, from just behind its length field.
bool read_frame_size(std::FILE* file, std::uint16_t& width, std::uint16_t& height) {
  if (std::fgetc(file) == EOF) return false;  // the sample precision
  const std::optional<std::uint16_t> frame_height = read_be16(file);
  const std::optional<std::uint16_t> frame_width = read_be16(file);
  if (!frame_height || !frame_width) return false;
  width = *frame_width;
  height = *frame_height;
  return true;
}

// The walk gives up after this many segments, or before reading a marker code at this offset or
// later: a JFIF file has its frame header a few segments from its start, and a file of segments
// of length 0 would otherwise be read two bytes a step to its end, however large it is.
constexpr int MaxSegments = 4096;
constexpr long MaxMarkerOffset = 16L << 20;

// Walks the marker segments from just behind the APP0 length field. Before each step the
// position is just behind the length field of a segment of `length` bytes; moving length - 1
// passes its payload and the next marker's 0xFF and lands on the marker code. Each step moves
// the position length + 2 bytes forward (a length of 0 moves one byte back, then reads three),
// so the walk ends: at a frame header, at the end of the file, where a read fails, or at one
// of the limits above.
bool read_jfif_size(std::FILE* file, std::uint16_t length, std::uint16_t& width,
                    std::uint16_t& height) {
  if (std::fseek(file, App0PayloadAt, SEEK_SET) != 0) return false;
  long position = App0PayloadAt;
  for (int segments = 0; segments < MaxSegments; ++segments) {
    const long code_at = position + static_cast<long>(length) - 1;
    if (code_at >= MaxMarkerOffset) return false;
    if (std::fseek(file, static_cast<long>(length) - 1, SEEK_CUR) != 0) return false;
    const int code = std::fgetc(file);
    const std::optional<std::uint16_t> next = read_be16(file);
    if (code == EOF || !next) return false;
    if (is_sized_frame(code)) return read_frame_size(file, width, height);
    position = code_at + 3;
    length = *next;
  }
  return false;
}

ImageKind read_image_size(std::FILE* file, std::uint16_t& width, std::uint16_t& height) {
  Header header{};
  const std::size_t present = std::fread(header.data(), 1, header.size(), file);
  if (has_text_at(header, present, GifSignatureAt, GifSignature)) {
    if (present < GifHeightAt + 2) return ImageKind::None;
    width = le16_at(header, GifWidthAt);
    height = le16_at(header, GifHeightAt);
    return ImageKind::Gif;
  }
  if (has_text_at(header, present, JfifSignatureAt, JfifSignature)) {
    return read_jfif_size(file, be16_at(header, App0LengthAt), width, height) ? ImageKind::Jpeg
                                                                              : ImageKind::None;
  }
  return ImageKind::None;
}

// Probes path; a file that opens but is not recognised is None at 0 by 0.
ImageSize probe_file(const std::string& path) {
  const File file = open_regular_file(path);
  if (!file) return {};
  ImageSize size{ImageKind::None, 0, 0, true};
  size.kind = read_image_size(file.get(), size.width, size.height);
  if (size.kind == ImageKind::None) size.width = size.height = 0;
  return size;
}

ImageKind report(const ImageSize& size, std::uint16_t& width, std::uint16_t& height) {
  if (size.opened) {
    width = size.width;
    height = size.height;
  }
  return size.kind;
}

// The cache keeps at most this many names, and names of this many bytes in all (a name is at
// most a line long); a name that does not fit any more is probed each time it comes, so a
// document of endless distinct names costs time, never memory.
constexpr std::size_t MaxCachedNames = 4096;
constexpr std::size_t MaxCachedNameBytes = std::size_t{1} << 20;

}  // namespace

ImageKind probe_image_size(const std::string& path, std::uint16_t& width, std::uint16_t& height) {
  return report(probe_file(path), width, height);
}

ImageKind lookup_image_size(ImageSizes& sizes, const std::string& path, std::uint16_t& width,
                            std::uint16_t& height) {
  const auto known = sizes.by_name.find(path);
  if (known != sizes.by_name.end()) return report(known->second, width, height);
  const ImageSize size = probe_file(path);
  if (sizes.by_name.size() < MaxCachedNames &&
      sizes.name_bytes + path.size() <= MaxCachedNameBytes) {
    sizes.by_name.emplace(path, size);
    sizes.name_bytes += path.size();
  }
  return report(size, width, height);
}

std::optional<ImageDimensions> probe_modern_image(const std::string& path) {
  const File file = open_regular_file(path);
  if (!file) return std::nullopt;
  return ImageDimensions{};
}

std::optional<ImageDimensions> find_modern_image(ModernImageSizes& sizes, const std::string& path) {
  const auto known = sizes.by_path.find(path);
  if (known != sizes.by_path.end()) return known->second;
  const std::optional<ImageDimensions> found = probe_modern_image(path);
  if (sizes.by_path.size() < MaxCachedNames &&
      sizes.path_bytes + path.size() <= MaxCachedNameBytes) {
    sizes.by_path.emplace(path, found);
    sizes.path_bytes += path.size();
  }
  return found;
}

}  // namespace lumivert
