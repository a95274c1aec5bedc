// The image size probe: width and height from GIF and JFIF headers for the classic page, and
// from GIF, any JPEG, PNG and WebP headers for the modern page.
#include "common/image_probe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "common/file.h"

namespace lumivert {
namespace {

// --- Reading bytes ---

using Bytes = std::span<const std::uint8_t>;

bool has_text_at(Bytes bytes, std::size_t offset, std::string_view text) {
  return offset + text.size() <= bytes.size() &&
         std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

std::uint16_t le16_at(Bytes bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint16_t be16_at(Bytes bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

std::uint32_t le24_at(Bytes bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16;
}

std::uint32_t le32_at(Bytes bytes, std::size_t offset) {
  return le24_at(bytes, offset) | std::uint32_t{bytes[offset + 3]} << 24;
}

std::uint32_t be32_at(Bytes bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
         std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

// The next two bytes of stream, high byte first; nullopt at the end of the stream.
std::optional<std::uint16_t> read_be16(std::FILE* stream) {
  const int high = std::fgetc(stream);
  if (high == EOF) return std::nullopt;
  const int low = std::fgetc(stream);
  if (low == EOF) return std::nullopt;
  return static_cast<std::uint16_t>(high << 8 | low);
}

// --- GIF and JPEG, as both probes read them ---

constexpr std::string_view GifSignature = "GIF";
constexpr std::size_t GifSignatureAt = 0;
constexpr std::size_t GifWidthAt = 6;
constexpr std::size_t GifHeightAt = 8;
constexpr std::size_t GifHeaderSize = GifHeightAt + 2;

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

// A marker segment walk gives up after this many segments, or before reading a marker code at
// this offset or later: a JPEG file has its frame header a few segments from its start, and a
// file of segments of length 0 would otherwise be read two bytes a step to its end, however
// large it is.
constexpr int MaxSegments = 4096;
constexpr long MaxMarkerOffset = 16L << 20;

// --- The classic probe: GIF and JFIF ---

// The probe looks at no more than this much of the file's start.
constexpr std::size_t HeaderSize = 16;

constexpr std::string_view JfifSignature = "JFIF";
constexpr std::size_t JfifSignatureAt = 6;
constexpr std::size_t App0LengthAt = 4;
constexpr long App0PayloadAt = 6;

// The frame headers whose size the classic probe believes: baseline, extended sequential, and
// extended sequential with arithmetic coding. A progressive frame (0xC2) is passed over like any
// segment.
constexpr bool is_sized_frame(int code) {
  return code == 0xC0 || code == 0xC1 || code == 0xC9;
}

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
  std::array<std::uint8_t, HeaderSize> buffer{};
  const Bytes header(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), file));
  if (has_text_at(header, GifSignatureAt, GifSignature)) {
    if (header.size() < GifHeaderSize) return ImageKind::None;
    width = le16_at(header, GifWidthAt);
    height = le16_at(header, GifHeightAt);
    return ImageKind::Gif;
  }
  if (has_text_at(header, JfifSignatureAt, JfifSignature)) {
    return read_jfif_size(file, be16_at(header, App0LengthAt), width, height) ? ImageKind::Jpeg
                                                                              : ImageKind::None;
  }
  return ImageKind::None;
}

// Probes an open file, or none; a file that is not recognised is None at 0 by 0.
ImageSize probe_file(const File& file) {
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

// --- The modern probe: GIF, any JPEG, PNG and WebP ---

// The modern probe reads this much of the file's start: a WebP file's first chunk up to the
// frame height of VP8 or the canvas height of VP8X, the longest header it knows.
constexpr std::size_t ModernHeaderSize = 30;

// A size with a side of 0 says nothing about how large the image is shown: it counts as unknown.
ImageDimensions sized(ImageKind kind, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  return {kind, width, height};
}

ImageDimensions read_gif(Bytes header) {
  if (header.size() < GifHeaderSize) return {};
  return sized(ImageKind::Gif, le16_at(header, GifWidthAt), le16_at(header, GifHeightAt));
}

constexpr std::string_view JpegSignature = "\xFF\xD8";  // the start of image marker
constexpr int StartOfImage = 0xD8;
constexpr int EndOfImage = 0xD9;
constexpr int StartOfScan = 0xDA;
constexpr std::uint16_t MinFrameLength = 8;  // the length field, precision, height, width, count

// The frame headers, whatever the coding: codes 0xC0 to 0xCF but the three among them that mean
// something else (DHT 0xC4, JPG 0xC8, DAC 0xCC).
constexpr bool is_frame_header(int code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Markers without a length field: TEM and the restart markers.
constexpr bool is_standalone_marker(int code) {
  return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

// Reads a marker at position, the offset of the next byte: a 0xFF, any number of fill bytes
// 0xFF, and the code. nullopt where the next byte is not 0xFF, at the end of the file, or before
// reading a byte at MaxMarkerOffset or later, so a run of fill bytes ends there too.
std::optional<int> read_marker(std::FILE* file, long& position) {
  if (position >= MaxMarkerOffset || std::fgetc(file) != 0xFF) return std::nullopt;
  int code = 0xFF;
  while (code == 0xFF) {
    if (++position >= MaxMarkerOffset) return std::nullopt;
    code = std::fgetc(file);
  }
  ++position;
  if (code == EOF) return std::nullopt;
  return code;
}

// Walks the marker segments from behind the start of image to the first frame header. Each step
// moves at least two bytes forward: a length below 2 (it counts its own two bytes) is corrupt and
// ends the walk, as do a second start of image, the end of the image, and a scan before any
// frame. The first segment (APP0 in a JFIF file) is left out of the count, so that on a JFIF
// file this walk gives up at the same segment as the classic one.
ImageDimensions read_jpeg(std::FILE* file) {
  long position = static_cast<long>(JpegSignature.size());
  if (std::fseek(file, position, SEEK_SET) != 0) return {};
  for (int segments = 0; segments <= MaxSegments; ++segments) {
    const std::optional<int> code = read_marker(file, position);
    if (!code || *code == 0x00 || *code == StartOfImage || *code == EndOfImage ||
        *code == StartOfScan) {
      return {};
    }
    if (is_standalone_marker(*code)) continue;
    const std::optional<std::uint16_t> length = read_be16(file);
    if (!length || *length < 2) return {};
    if (is_frame_header(*code)) {
      std::uint16_t width = 0;
      std::uint16_t height = 0;
      if (*length < MinFrameLength || !read_frame_size(file, width, height)) return {};
      return sized(ImageKind::Jpeg, width, height);
    }
    if (std::fseek(file, *length - 2, SEEK_CUR) != 0) return {};
    position += *length;
  }
  return {};
}

// The signature, then the first chunk, IHDR: its length (13), its type, width and height.
constexpr std::string_view PngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::size_t PngChunkLengthAt = 8;
constexpr std::size_t PngChunkTypeAt = 12;
constexpr std::size_t PngWidthAt = 16;
constexpr std::size_t PngHeightAt = 20;
constexpr std::size_t PngHeaderSize = 24;
constexpr std::uint32_t IhdrLength = 13;
constexpr std::uint32_t MaxPngSide = 0x7FFF'FFFF;

ImageDimensions read_png(Bytes header) {
  if (header.size() < PngHeaderSize || be32_at(header, PngChunkLengthAt) != IhdrLength ||
      !has_text_at(header, PngChunkTypeAt, "IHDR")) {
    return {};
  }
  const std::uint32_t width = be32_at(header, PngWidthAt);
  const std::uint32_t height = be32_at(header, PngHeightAt);
  if (width > MaxPngSide || height > MaxPngSide) return {};
  return sized(ImageKind::Png, width, height);
}

// "RIFF", the file's size, "WEBP", then the first chunk: its type, size and payload.
constexpr std::size_t WebpFormAt = 8;
constexpr std::size_t WebpChunkTypeAt = 12;
constexpr std::size_t WebpChunkSizeAt = 16;
constexpr std::size_t WebpPayloadAt = 20;

// Lossy: a frame tag of 3 bytes, the start code, then 14 bits of width and of height, each in
// a 16-bit field whose top two bits say how the frame is scaled.
constexpr std::string_view Vp8StartCode = "\x9D\x01\x2A";
constexpr std::size_t Vp8StartCodeAt = 3;
constexpr std::size_t Vp8WidthAt = 6;
constexpr std::size_t Vp8HeightAt = 8;
constexpr std::size_t Vp8Read = 10;
constexpr std::uint32_t Vp8SideMask = 0x3FFF;

// Lossless: the signature byte, then 32 bits holding width - 1 (14 bits), height - 1 (14 bits),
// an alpha hint (1 bit) and a version (3 bits, 0).
constexpr std::uint8_t Vp8lSignature = 0x2F;
constexpr std::size_t Vp8lBitsAt = 1;
constexpr std::size_t Vp8lRead = 5;
constexpr std::uint32_t Vp8lSideMask = 0x3FFF;
constexpr int Vp8lHeightShift = 14;
constexpr int Vp8lVersionShift = 29;

// Extended: flags and reserved bytes, then canvas width - 1 and height - 1 in 24 bits each.
constexpr std::size_t Vp8xWidthAt = 4;
constexpr std::size_t Vp8xHeightAt = 7;
constexpr std::size_t Vp8xRead = 10;

// The payload looked at is what the header holds of the first chunk, and no more than the chunk
// says it holds: a chunk too short for the fields read from it is corrupt.
ImageDimensions read_webp(Bytes header) {
  if (header.size() < WebpPayloadAt || !has_text_at(header, WebpFormAt, "WEBP")) return {};
  const Bytes payload = header.subspan(
      WebpPayloadAt,
      std::min<std::size_t>(header.size() - WebpPayloadAt, le32_at(header, WebpChunkSizeAt)));
  const auto is_chunk = [header](std::string_view type) {
    return has_text_at(header, WebpChunkTypeAt, type);
  };
  if (is_chunk("VP8 ") && payload.size() >= Vp8Read &&
      has_text_at(payload, Vp8StartCodeAt, Vp8StartCode)) {
    return sized(ImageKind::Webp, le16_at(payload, Vp8WidthAt) & Vp8SideMask,
                 le16_at(payload, Vp8HeightAt) & Vp8SideMask);
  }
  if (is_chunk("VP8L") && payload.size() >= Vp8lRead && payload[0] == Vp8lSignature) {
    const std::uint32_t bits = le32_at(payload, Vp8lBitsAt);
    if (bits >> Vp8lVersionShift != 0) return {};
    return sized(ImageKind::Webp, (bits & Vp8lSideMask) + 1,
                 ((bits >> Vp8lHeightShift) & Vp8lSideMask) + 1);
  }
  if (is_chunk("VP8X") && payload.size() >= Vp8xRead) {
    return sized(ImageKind::Webp, le24_at(payload, Vp8xWidthAt) + 1,
                 le24_at(payload, Vp8xHeightAt) + 1);
  }
  return {};
}

ImageDimensions read_modern_image(std::FILE* file) {
  std::array<std::uint8_t, ModernHeaderSize> buffer{};
  const Bytes header(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), file));
  if (has_text_at(header, GifSignatureAt, GifSignature)) return read_gif(header);
  if (has_text_at(header, 0, JpegSignature)) return read_jpeg(file);
  if (has_text_at(header, 0, PngSignature)) return read_png(header);
  if (has_text_at(header, 0, "RIFF")) return read_webp(header);
  return {};
}

// Probes an open file, or none: nullopt for none.
std::optional<ImageDimensions> probe_modern_file(const File& file) {
  if (!file) return std::nullopt;
  return read_modern_image(file.get());
}

// A cache keeps at most this many names, and names of this many bytes in all (a name is at
// most a line long); a name that does not fit any more is probed each time it comes, so a
// document of endless distinct names costs time, never memory.
constexpr std::size_t MaxCachedNames = 4096;
constexpr std::size_t MaxCachedNameBytes = std::size_t{1} << 20;

// The answer for name: the one cache holds, else probe's, held when it still fits.
template <typename Answer, typename Probe>
Answer cached(ImageCache<Answer>& cache, const std::string& name, Probe probe) {
  const auto known = cache.by_name.find(name);
  if (known != cache.by_name.end()) return known->second;
  const Answer answer = probe();
  if (cache.by_name.size() < MaxCachedNames &&
      cache.name_bytes + name.size() <= MaxCachedNameBytes) {
    cache.by_name.emplace(name, answer);
    cache.name_bytes += name.size();
  }
  return answer;
}

}  // namespace

ImageKind probe_image_size(const std::string& path, std::uint16_t& width, std::uint16_t& height) {
  return report(probe_file(open_regular_file(path)), width, height);
}

ImageKind lookup_image_size(ImageSizes& sizes, const FileFolder& folder, const std::string& path,
                            std::uint16_t& width, std::uint16_t& height) {
  const ImageSize size = cached(sizes, path, [&] { return probe_file(folder.open(path)); });
  return report(size, width, height);
}

std::optional<ImageDimensions> probe_modern_image(const std::string& path) {
  return probe_modern_file(open_regular_file(path));
}

std::optional<ImageDimensions> find_modern_image(ModernImageSizes& sizes, const FileFolder& folder,
                                                 const std::string& path) {
  return cached(sizes, path, [&] { return probe_modern_file(folder.open(path)); });
}

}  // namespace lumivert
