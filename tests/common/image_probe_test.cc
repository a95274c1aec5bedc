#include "common/image_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert {
namespace {

// Names opened as given, as the program opens them.
const FileFolder Here;

// --- Building image files byte by byte ---

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string be16(unsigned v) {
  return bytes({static_cast<int>(v >> 8), static_cast<int>(v & 0xFF)});
}
std::string le16(unsigned v) {
  return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)});
}

// Start of image and an APP0 segment of `length` bytes (at least 7) saying "JFIF".
std::string jfif_start(unsigned length) {
  return bytes({0xFF, 0xD8, 0xFF, 0xE0}) + be16(length) + std::string("JFIF\0", 5) +
         std::string(length - 7, '\x01');
}

std::string segment(int code, const std::string& payload) {
  return bytes({0xFF, code}) + be16(static_cast<unsigned>(payload.size() + 2)) + payload;
}

// A frame header: precision, height, width, the number of components and three components, each
// an id, its sampling factors and its quantisation table.
std::string frame(int code, unsigned width, unsigned height) {
  return segment(code, bytes({8}) + be16(height) + be16(width) +
                           bytes({3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
}

std::string quantisation_table() {
  return segment(0xDB, std::string(65, '\x10'));
}

std::string start_of_scan() {
  return segment(0xDA, std::string(10, '\x00')) + "\x12\x34\xFF\xD9";
}

// `count` segments without payload, each a marker and a length of 2.
std::string empty_segments(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += segment(0xFE, "");
  return out;
}

// From the first marker code on, `count` segments with a marker code of 0, all of length 0 but
// the last, of length 2; the walk then reads the next marker, a frame of 8 by 6, as segment
// count + 1.
std::string zero_length_segments(std::size_t count) {
  return bytes({0xFF}) + std::string(2 * count, '\0') + bytes({0x02}) + frame(0xC0, 8, 6);
}

std::string gif(const std::string& version, unsigned width, unsigned height) {
  return "GIF" + version + le16(width) + le16(height) + bytes({0xF7, 0, 0});
}

std::string le24(std::uint32_t v) {
  return bytes({static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF),
                static_cast<int>(v >> 16 & 0xFF)});
}
std::string le32(std::uint32_t v) {
  return le24(v & 0xFFFFFF) + bytes({static_cast<int>(v >> 24)});
}
std::string be32(std::uint32_t v) {
  return be16(v >> 16) + be16(v & 0xFFFF);
}

std::string png_start(std::uint32_t length, const std::string& type) {
  return "\x89PNG\r\n\x1A\n" + be32(length) + type;
}

// The signature and an IHDR chunk of a truecolour image with alpha; the CRC is not checked.
std::string png(std::uint32_t width, std::uint32_t height) {
  return png_start(13, "IHDR") + be32(width) + be32(height) + bytes({8, 6, 0, 0, 0}) + be32(0);
}

// A WebP file whose first chunk is `type` with `payload`, claiming chunk_size bytes.
std::string webp(const std::string& type, const std::string& payload, std::size_t chunk_size) {
  return "RIFF" + le32(static_cast<std::uint32_t>(payload.size() + 12)) + "WEBP" + type +
         le32(static_cast<std::uint32_t>(chunk_size)) + payload;
}
std::string webp(const std::string& type, const std::string& payload) {
  return webp(type, payload, payload.size());
}

// Lossy: a key frame's tag, the start code, width and height with their scaling bits, some data.
std::string vp8(unsigned width_field, unsigned height_field) {
  return bytes({0x50, 0x02, 0x00, 0x9D, 0x01, 0x2A}) + le16(width_field) + le16(height_field) +
         std::string(6, '\x11');
}

// Lossless: the signature, then width - 1 and height - 1 in 14 bits each, alpha and version.
std::string vp8l(std::uint32_t width, std::uint32_t height, std::uint32_t version = 0) {
  return bytes({0x2F}) + le32((width - 1) | (height - 1) << 14 | 1u << 28 | version << 29) +
         std::string(6, '\x22');
}

// Extended: flags (alpha) and reserved bytes, then canvas width - 1 and height - 1 in 24 bits.
std::string vp8x(std::uint32_t width, std::uint32_t height) {
  return bytes({0x10, 0, 0, 0}) + le24(width - 1) + le24(height - 1);
}

// --- Probing ---

struct Probe {
  ImageKind kind;
  std::uint16_t width;
  std::uint16_t height;
};

// Sizes start as 7 and 9, so a probe that leaves them alone can be told from one that clears them.
Probe probe(const std::string& path) {
  std::uint16_t width = 7;
  std::uint16_t height = 9;
  const ImageKind kind = probe_image_size(path, width, height);
  return {kind, width, height};
}

void expect_probe(const Probe& actual, ImageKind kind, std::uint16_t width, std::uint16_t height) {
  EXPECT_EQ(actual.kind, kind);
  EXPECT_EQ(actual.width, width);
  EXPECT_EQ(actual.height, height);
}

struct FileCase {
  std::string name;
  std::string contents;
  ImageKind kind;
  std::uint16_t width;
  std::uint16_t height;
};

std::vector<FileCase> file_cases() {
  const std::string baseline =
      jfif_start(16) + quantisation_table() + frame(0xC0, 500, 300) + start_of_scan();
  return {
      {"Gif640x480", "GIF89a" + bytes({0x80, 0x02, 0xE0, 0x01, 0, 0, 0}), ImageKind::Gif, 640, 480},
      {"GifAnyVersion", gif("\x01\xFFz", 3, 65535), ImageKind::Gif, 3, 65535},
      {"GifTenBytes", gif("87a", 16, 32).substr(0, 10), ImageKind::Gif, 16, 32},
      {"GifNineBytes", gif("87a", 16, 32).substr(0, 9), ImageKind::None, 0, 0},
      {"GifSignatureOnly", "GIF", ImageKind::None, 0, 0},
      {"GifLowerCase", gif("89a", 1, 1).replace(0, 3, "gif"), ImageKind::None, 0, 0},
      {"GifEvenWithJfif", "GIF89aJFIF" + std::string(20, '\0'), ImageKind::Gif, 0x464A, 0x4649},
      {"JfifTableThenBaseline", baseline, ImageKind::Jpeg, 500, 300},
      {"JfifApp0WithThumbnail", jfif_start(0xD0) + frame(0xC0, 64, 48), ImageKind::Jpeg, 64, 48},
      {"JfifExtendedSequential", jfif_start(16) + frame(0xC1, 1, 2), ImageKind::Jpeg, 1, 2},
      {"JfifArithmetic", jfif_start(16) + frame(0xC9, 65535, 256), ImageKind::Jpeg, 65535, 256},
      {"JfifProgressiveOnly", jfif_start(16) + quantisation_table() + frame(0xC2, 500, 300),
       ImageKind::None, 0, 0},
      {"JfifProgressivePassedOver", jfif_start(16) + frame(0xC2, 9, 9) + frame(0xC0, 40, 30),
       ImageKind::Jpeg, 40, 30},
      {"JfifTruncatedInFrame", baseline.substr(0, baseline.find("\xFF\xC0") + 8), ImageKind::None,
       0, 0},
      {"JfifTruncatedAfterCode", jfif_start(16) + bytes({0xFF, 0xC0, 0x00}), ImageKind::None, 0, 0},
      {"JfifHeaderOnly", jfif_start(16).substr(0, 10), ImageKind::None, 0, 0},
      // A segment of length 0: the walk steps back onto its length byte, reads that as the code
      // and the next two bytes as the length, and goes on from there.
      {"JfifZeroLengthSegment",
       jfif_start(16) +
           bytes({0xFF, 0xFE, 0x00, 0x00, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC0, 0x00, 0x11, 0x08}) +
           be16(70) + be16(80) + std::string(9, '\x01'),
       ImageKind::Jpeg, 80, 70},
      {"JfifZeroLengthsToTheEnd",
       jfif_start(16) + bytes({0xFF, 0xFE, 0, 0}) + std::string(301, '\0'), ImageKind::None, 0, 0},
      // The walk reads at most 4,096 segments after the APP0 segment, the frame's included.
      {"FrameIsSegment4096", jfif_start(16) + empty_segments(4095) + frame(0xC0, 3, 4),
       ImageKind::Jpeg, 3, 4},
      {"FrameIsSegment4097", jfif_start(16) + empty_segments(4096) + frame(0xC0, 3, 4),
       ImageKind::None, 0, 0},
      {"ZeroLengthsFrameIsSegment4096", jfif_start(16) + zero_length_segments(4095),
       ImageKind::Jpeg, 8, 6},
      {"ZeroLengthsFrameIsSegment4097", jfif_start(16) + zero_length_segments(4096),
       ImageKind::None, 0, 0},
      {"JfifSeekPastTheEnd", jfif_start(16) + bytes({0xFF, 0xE1, 0xFF, 0xFF}) + "Exif",
       ImageKind::None, 0, 0},
      {"ExifWithoutJfif",
       bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10}) + "Exif" + std::string(10, '\0') +
           frame(0xC0, 10, 10),
       ImageKind::None, 0, 0},
      {"Png",
       bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}) + "IHDR" +
           std::string(13, '\x01'),
       ImageKind::None, 0, 0},
      {"Empty", "", ImageKind::None, 0, 0},
  };
}

TEST(ProbeImageSize, RecognisesFilesByTheirBytes) {
  testing::ScopedTempDir dir;
  for (const FileCase& c : file_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name + ".img");
    testing::write_file(path, c.contents);
    expect_probe(probe(path), c.kind, c.width, c.height);
  }
}

// Every step of the walk moves at least two bytes forward, so whatever the segment lengths, it
// reaches the end of the file. Filled with 0x00 the walk meets lengths of 0 (two bytes a step),
// filled with 0xFF lengths of 65535 (past the end at once).
TEST(ProbeImageSize, WalkEndsForEveryLength) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("walk.jpg");
  std::vector<unsigned> lengths;
  for (unsigned length = 0; length <= 400; ++length) lengths.push_back(length);
  for (const unsigned length : {0x7FFFu, 0x8000u, 0xFFFEu, 0xFFFFu}) lengths.push_back(length);
  for (const char fill : {'\x00', '\xFF'}) {
    for (const unsigned length : lengths) {
      SCOPED_TRACE(length);
      testing::write_file(
          path, bytes({0xFF, 0xD8, 0xFF, 0xE0}) + be16(length) + "JFIF" + std::string(400, fill));
      expect_probe(probe(path), ImageKind::None, 0, 0);
    }
  }
}

// Writes a sparse file that the walk crosses in segments of the largest length, with the marker
// code of a 40 by 30 frame at offset frame_at; only the bytes the walk reads are written.
void write_sparse_walk(const std::string& path, off_t frame_at) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const auto write_at = [fd](off_t offset, const std::string& data) {
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
  };
  write_at(0, jfif_start(16));
  off_t code_at = 21;  // the first marker code behind the APP0 segment
  while (frame_at - code_at - 2 > 0xFFFF) {
    write_at(code_at - 1, bytes({0xFF, 0xE1, 0xFF, 0xFF}));
    code_at += 0xFFFF + 2;
  }
  write_at(code_at - 1, bytes({0xFF, 0xE1}) + be16(static_cast<unsigned>(frame_at - code_at - 2)));
  write_at(frame_at - 1, frame(0xC0, 40, 30));
  EXPECT_EQ(::close(fd), 0);
}

// No marker code is read at 16 MiB into the file or later, however few segments lead there; the
// modern walk, which reads the same markers at the same offsets, stops there too.
TEST(ProbeImageSize, WalkStopsAt16MiB) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("sparse.jpg");
  constexpr off_t Limit = off_t{16} << 20;
  write_sparse_walk(path, Limit - 1);
  expect_probe(probe(path), ImageKind::Jpeg, 40, 30);
  const std::optional<ImageDimensions> found = probe_modern_image(path);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, ImageKind::Jpeg);
  write_sparse_walk(path, Limit);
  expect_probe(probe(path), ImageKind::None, 0, 0);
  const std::optional<ImageDimensions> too_far = probe_modern_image(path);
  ASSERT_TRUE(too_far);
  EXPECT_EQ(too_far->kind, ImageKind::None);
}

TEST(ProbeImageSize, UnopenableNamesLeaveSizesAlone) {
  testing::ScopedTempDir dir;
  testing::write_file(dir.file("logo.gif"), gif("89a", 5, 6));
  ASSERT_EQ(::mkdir(dir.file("folder.gif").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.gif").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("logo.gif").c_str(), dir.file("link.gif").c_str()), 0);

  expect_probe(probe(dir.file("missing.gif")), ImageKind::None, 7, 9);
  expect_probe(probe(""), ImageKind::None, 7, 9);
  expect_probe(probe(dir.file("folder.gif")), ImageKind::None, 7, 9);
  expect_probe(probe(dir.file("zero.gif")), ImageKind::None, 7, 9);
  // A NUL ends the name for the system; such a name is taken as naming no file at all.
  expect_probe(probe(dir.file("logo.gif") + std::string("\0.gif", 5)), ImageKind::None, 7, 9);
  expect_probe(probe(dir.file("link.gif")), ImageKind::Gif, 5, 6);
}

TEST(ProbeImageSize, FifoIsNotOpenedAndDoesNotHang) {
  testing::ScopedTempDir dir;
  const std::string fifo = dir.file("x.gif");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  auto result = std::async(std::launch::async, [&fifo] {
    const Probe classic = probe(fifo);
    return std::pair{classic, probe_modern_image(fifo)};
  });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the probe waits on a FIFO";
    // Give the waiting probe a writer and an end of file, so the test can finish.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  const auto [classic, modern] = result.get();
  expect_probe(classic, ImageKind::None, 7, 9);
  EXPECT_FALSE(modern);
}

TEST(ProbeImageSize, ReadOnlyImageGetsItsSize) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("ro.jpg");
  testing::write_file(path, jfif_start(16) + frame(0xC0, 12, 34));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  expect_probe(probe(path), ImageKind::Jpeg, 12, 34);
}

// Even root cannot open a running program for writing, so this tells a read-only open (the file
// is opened, not recognised: sizes 0) from one that asks for writing (not opened: untouched).
TEST(ProbeImageSize, OpensForReadingOnly) {
  const int writable = ::open("/proc/self/exe", O_RDWR | O_CLOEXEC);
  if (writable >= 0) {
    ::close(writable);
    GTEST_SKIP() << "this system lets a running program be opened for writing";
  }
  ASSERT_EQ(errno, ETXTBSY);
  expect_probe(probe("/proc/self/exe"), ImageKind::None, 0, 0);
}

// --- The modern probe ---

struct ModernCase {
  std::string name;
  std::string contents;
  ImageKind kind;
  std::uint32_t width;
  std::uint32_t height;
  ImageKind classic;  // what the classic probe makes of the same file
};

void expect_modern(const std::optional<ImageDimensions>& actual, ImageKind kind,
                   std::uint32_t width, std::uint32_t height) {
  ASSERT_TRUE(actual.has_value());
  EXPECT_EQ(actual->kind, kind);
  EXPECT_EQ(actual->width, width);
  EXPECT_EQ(actual->height, height);
}

// A segment whose payload reads like a frame header of 9 by 9, with the given code.
std::string frame_like(int code) {
  return segment(code, bytes({8}) + be16(9) + be16(9) + bytes({1, 1, 0x11, 0}));
}

std::vector<ModernCase> modern_cases() {
  using enum ImageKind;
  const std::string soi = bytes({0xFF, 0xD8});
  const std::string exif = segment(0xE1, std::string("Exif\0\0MM\0*", 10) + std::string(8, '\0'));
  const std::string table = quantisation_table();
  return {
      {"Gif", gif("89a", 640, 480), Gif, 640, 480, Gif},
      {"GifAnyVersion", gif("\x01\xFFz", 3, 65535), Gif, 3, 65535, Gif},
      {"GifNineBytes", gif("87a", 16, 32).substr(0, 9), None, 0, 0, None},
      // A side of 0 tells nothing about how large the image is shown.
      {"GifZeroWidth", gif("89a", 0, 5), None, 0, 0, Gif},
      {"GifZeroHeight", gif("89a", 5, 0), None, 0, 0, Gif},

      {"JfifBaseline", jfif_start(16) + table + frame(0xC0, 500, 300) + start_of_scan(), Jpeg, 500,
       300, Jpeg},
      {"ExifBaseline", soi + exif + table + frame(0xC0, 4000, 3000) + start_of_scan(), Jpeg, 4000,
       3000, None},
      {"ExifAfterJfif", jfif_start(16) + exif + frame(0xC1, 12, 34), Jpeg, 12, 34, Jpeg},
      {"Bare", soi + table + frame(0xC0, 65535, 1), Jpeg, 65535, 1, None},
      {"JfifProgressive", jfif_start(16) + table + frame(0xC2, 265, 352), Jpeg, 265, 352, None},
      {"ProgressiveBeforeBaseline", jfif_start(16) + frame(0xC2, 9, 9) + frame(0xC0, 40, 30), Jpeg,
       9, 9, Jpeg},
      {"Lossless", soi + frame(0xC3, 7, 8), Jpeg, 7, 8, None},
      {"HierarchicalLosslessArithmetic", soi + frame(0xCF, 70, 80), Jpeg, 70, 80, None},
      {"HuffmanTableIsNoFrame", soi + frame_like(0xC4) + frame(0xC0, 40, 30), Jpeg, 40, 30, None},
      {"JpgIsNoFrame", soi + frame_like(0xC8) + frame(0xC0, 40, 30), Jpeg, 40, 30, None},
      {"ArithmeticTableIsNoFrame", soi + frame_like(0xCC) + frame(0xC0, 40, 30), Jpeg, 40, 30,
       None},
      {"FillBytes",
       soi + bytes({0xFF, 0xFF}) + exif + bytes({0xFF, 0xFF, 0xFF}) + frame(0xC0, 40, 30), Jpeg, 40,
       30, None},
      {"RestartAndTemMarkersHaveNoLength",
       soi + bytes({0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD7}) + frame(0xC0, 40, 30), Jpeg, 40, 30, None},
      {"FrameOfHeightZero", soi + frame(0xC0, 40, 0), None, 0, 0, None},
      {"FrameShorterThanItsFields",
       soi + bytes({0xFF, 0xC0, 0, 7, 8}) + be16(30) + be16(40) + bytes({3}) + std::string(9, '\1'),
       None, 0, 0, None},
      {"StartOfImageOnly", soi, None, 0, 0, None},
      {"TruncatedInFrame", soi + frame(0xC0, 40, 30).substr(0, 8), None, 0, 0, None},
      {"TruncatedInFillBytes", soi + std::string(5, '\xFF'), None, 0, 0, None},
      {"SegmentLengthZero", soi + bytes({0xFF, 0xE1, 0, 0}) + frame(0xC0, 40, 30), None, 0, 0,
       None},
      {"SegmentLengthOne", soi + bytes({0xFF, 0xE1, 0, 1}) + frame(0xC0, 40, 30), None, 0, 0, None},
      {"SegmentLengthPastTheEnd", soi + bytes({0xFF, 0xE1, 0xFF, 0xFF}) + frame(0xC0, 40, 30), None,
       0, 0, None},
      {"NoMarkerBehindSegment", soi + exif + bytes({0x00}) + frame(0xC0, 40, 30), None, 0, 0, None},
      {"StuffedZeroIsNoMarker", soi + bytes({0xFF, 0x00}) + frame(0xC0, 40, 30), None, 0, 0, None},
      {"SecondStartOfImage", soi + soi + frame(0xC0, 40, 30), None, 0, 0, None},
      {"EndOfImageBeforeFrame", soi + bytes({0xFF, 0xD9}) + frame(0xC0, 40, 30), None, 0, 0, None},
      {"ScanBeforeFrame", soi + start_of_scan() + frame(0xC0, 40, 30), None, 0, 0, None},
      {"JfifMarkWithoutStartOfImage",
       bytes({0, 0}) + jfif_start(16).substr(2) + frame(0xC0, 40, 30), None, 0, 0, Jpeg},
      // The first segment is not counted: on a JFIF file both walks stop at the same segment.
      {"FrameIsSegment4096", jfif_start(16) + empty_segments(4095) + frame(0xC0, 3, 4), Jpeg, 3, 4,
       Jpeg},
      {"FrameIsSegment4097", jfif_start(16) + empty_segments(4096) + frame(0xC0, 3, 4), None, 0, 0,
       None},
      {"ZeroCodesAndLengths", jfif_start(16) + zero_length_segments(3), None, 0, 0, Jpeg},

      {"Png", png(640, 480), Png, 640, 480, None},
      {"PngLargest", png(0x7FFFFFFF, 0x7FFFFFFF), Png, 0x7FFFFFFF, 0x7FFFFFFF, None},
      {"PngWidthPastLargest", png(0x80000000, 1), None, 0, 0, None},
      {"PngHeightPastLargest", png(1, 0xFFFFFFFF), None, 0, 0, None},
      {"PngWidthZero", png(0, 1), None, 0, 0, None},
      {"PngHeightZero", png(1, 0), None, 0, 0, None},
      {"PngHeaderOnly", png(1, 2).substr(0, 24), Png, 1, 2, None},
      {"PngCutInHeight", png(1, 2).substr(0, 23), None, 0, 0, None},
      {"PngIhdrOfLength12", png_start(12, "IHDR") + be32(1) + be32(2) + std::string(9, '\0'), None,
       0, 0, None},
      {"PngOtherChunkFirst", png_start(13, "IHDr") + be32(1) + be32(2) + std::string(9, '\0'), None,
       0, 0, None},
      {"PngSignatureCut", png(1, 2).substr(0, 7), None, 0, 0, None},

      {"WebpLossy", webp("VP8 ", vp8(400, 301)), Webp, 400, 301, None},
      {"WebpLossyScaled", webp("VP8 ", vp8(0xC000 | 16383, 0x4000 | 1)), Webp, 16383, 1, None},
      {"WebpLossyWidthZero", webp("VP8 ", vp8(0x8000, 5)), None, 0, 0, None},
      {"WebpLossyNoStartCode", webp("VP8 ", vp8(400, 301).replace(3, 1, "\x9C")), None, 0, 0, None},
      {"WebpLossyCutInHeight", webp("VP8 ", vp8(400, 301)).substr(0, 29), None, 0, 0, None},
      {"WebpLossyChunkTooShort", webp("VP8 ", vp8(400, 301), 9), None, 0, 0, None},
      {"WebpLossless", webp("VP8L", vp8l(1, 1)), Webp, 1, 1, None},
      {"WebpLosslessLargest", webp("VP8L", vp8l(16384, 16384)), Webp, 16384, 16384, None},
      {"WebpLosslessUneven", webp("VP8L", vp8l(300, 7)), Webp, 300, 7, None},
      {"WebpLosslessVersion1", webp("VP8L", vp8l(300, 7, 1)), None, 0, 0, None},
      {"WebpLosslessNoSignature", webp("VP8L", vp8l(300, 7).replace(0, 1, "\x2E")), None, 0, 0,
       None},
      {"WebpLosslessCut", webp("VP8L", vp8l(300, 7)).substr(0, 24), None, 0, 0, None},
      {"WebpExtended", webp("VP8X", vp8x(640, 480)) + webp("VP8 ", vp8(1, 1)).substr(12), Webp, 640,
       480, None},
      {"WebpExtendedLargest", webp("VP8X", vp8x(1u << 24, 1u << 24)), Webp, 1u << 24, 1u << 24,
       None},
      {"WebpExtendedCutInHeight", webp("VP8X", vp8x(640, 480)).substr(0, 29), None, 0, 0, None},
      {"WebpExtendedChunkTooShort", webp("VP8X", vp8x(640, 480), 8), None, 0, 0, None},
      {"WebpOtherChunkFirst", webp("ALPH", vp8x(640, 480)), None, 0, 0, None},
      {"RiffOfOtherForm", webp("VP8X", vp8x(640, 480)).replace(8, 4, "WAVE"), None, 0, 0, None},

      {"Empty", "", None, 0, 0, None},
      {"Bitmap", "BM" + le32(70) + std::string(64, '\0'), None, 0, 0, None},
  };
}

TEST(ProbeModernImage, RecognisesFilesByTheirBytes) {
  testing::ScopedTempDir dir;
  for (const ModernCase& c : modern_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name + ".img");
    testing::write_file(path, c.contents);
    expect_modern(probe_modern_image(path), c.kind, c.width, c.height);
    EXPECT_EQ(probe(path).kind, c.classic);
  }
}

// The walk ends at the end of the file, however many fill bytes lead there, and reads no marker
// byte at 16 MiB or later: a frame whose code is the last byte before that is found.
TEST(ProbeModernImage, FillBytesEndAt16MiB) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("fill.jpg");
  constexpr std::size_t Limit = std::size_t{16} << 20;
  const std::string frame_from_code = frame(0xC0, 40, 30).substr(1);
  testing::write_file(path, bytes({0xFF, 0xD8}) + std::string(Limit - 3, '\xFF'));
  expect_modern(probe_modern_image(path), ImageKind::None, 0, 0);
  testing::write_file(path, bytes({0xFF, 0xD8}) + std::string(Limit - 3, '\xFF') + frame_from_code);
  expect_modern(probe_modern_image(path), ImageKind::Jpeg, 40, 30);
  testing::write_file(path, bytes({0xFF, 0xD8}) + std::string(Limit - 2, '\xFF') + frame_from_code);
  expect_modern(probe_modern_image(path), ImageKind::None, 0, 0);
}

TEST(ProbeModernImage, UnopenableNamesGiveNothing) {
  testing::ScopedTempDir dir;
  testing::write_file(dir.file("logo.png"), png(5, 6));
  ASSERT_EQ(::mkdir(dir.file("folder.png").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.png").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("logo.png").c_str(), dir.file("link.png").c_str()), 0);

  EXPECT_FALSE(probe_modern_image(dir.file("missing.png")));
  EXPECT_FALSE(probe_modern_image(""));
  EXPECT_FALSE(probe_modern_image(dir.file("folder.png")));
  EXPECT_FALSE(probe_modern_image(dir.file("zero.png")));
  EXPECT_FALSE(probe_modern_image(dir.file("logo.png") + std::string("\0.png", 5)));
  expect_modern(probe_modern_image(dir.file("link.png")), ImageKind::Png, 5, 6);
}

// A path is probed once a run, as by the classic cache; a path that named no file stays so.
TEST(FindModernImage, AnswersEachPathFromItsFirstProbe) {
  testing::ScopedTempDir dir;
  const std::string logo = dir.file("logo.webp");
  const std::string later = dir.file("later.png");
  testing::write_file(logo, webp("VP8L", vp8l(5, 6)));
  ModernImageSizes sizes;
  expect_modern(find_modern_image(sizes, Here, logo), ImageKind::Webp, 5, 6);
  EXPECT_FALSE(find_modern_image(sizes, Here, later));

  testing::write_file(logo, png(50, 60));
  testing::write_file(later, png(1, 2));
  expect_modern(find_modern_image(sizes, Here, logo), ImageKind::Webp, 5, 6);
  EXPECT_FALSE(find_modern_image(sizes, Here, later));

  ModernImageSizes fresh;
  expect_modern(find_modern_image(fresh, Here, logo), ImageKind::Png, 50, 60);
  expect_modern(find_modern_image(fresh, Here, later), ImageKind::Png, 1, 2);
}

// --- The run's cache ---

Probe lookup(ImageSizes& sizes, const std::string& path) {
  std::uint16_t width = 7;
  std::uint16_t height = 9;
  const ImageKind kind = lookup_image_size(sizes, Here, path, width, height);
  return {kind, width, height};
}

// A name is probed once: what the file becomes afterwards, or that it appears or goes, is not
// seen through the same cache, and a name that could not be opened still leaves sizes alone.
TEST(LookupImageSize, AnswersEachNameFromItsFirstProbe) {
  testing::ScopedTempDir dir;
  const std::string logo = dir.file("logo.gif");
  const std::string later = dir.file("later.jpg");
  testing::write_file(logo, gif("89a", 5, 6));
  ImageSizes sizes;
  expect_probe(lookup(sizes, logo), ImageKind::Gif, 5, 6);
  expect_probe(lookup(sizes, later), ImageKind::None, 7, 9);

  testing::write_file(logo, gif("89a", 50, 60));
  testing::write_file(later, jfif_start(16) + frame(0xC0, 1, 2));
  expect_probe(lookup(sizes, logo), ImageKind::Gif, 5, 6);
  expect_probe(lookup(sizes, later), ImageKind::None, 7, 9);
  ASSERT_EQ(::unlink(logo.c_str()), 0);
  expect_probe(lookup(sizes, logo), ImageKind::Gif, 5, 6);

  ImageSizes fresh;
  expect_probe(lookup(fresh, logo), ImageKind::None, 7, 9);
  expect_probe(lookup(fresh, later), ImageKind::Jpeg, 1, 2);
}

// The cache holds 4,096 names or 1 MiB of names; once full, a new name is probed every time.
TEST(LookupImageSize, FullCacheProbesAgain) {
  struct Fill {
    std::size_t names;
    std::size_t length;
  };
  testing::ScopedTempDir dir;
  const std::string logo = dir.file("logo.gif");
  for (const Fill fill : {Fill{4096, 8}, Fill{1024, 1024}}) {
    SCOPED_TRACE(fill.length);
    ImageSizes sizes;
    for (std::size_t i = 0; i < fill.names; ++i) {
      std::string name = std::to_string(i);  // names no file
      name.resize(fill.length, 'x');
      lookup(sizes, name);
    }
    EXPECT_EQ(sizes.by_name.size(), fill.names);
    testing::write_file(logo, gif("89a", 5, 6));
    expect_probe(lookup(sizes, logo), ImageKind::Gif, 5, 6);
    testing::write_file(logo, gif("89a", 50, 60));
    expect_probe(lookup(sizes, logo), ImageKind::Gif, 50, 60);
    EXPECT_EQ(sizes.by_name.size(), fill.names);
  }
}

}  // namespace
}  // namespace lumivert
