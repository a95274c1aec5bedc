#include "html/image_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert {
namespace {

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

// No marker code is read at 16 MiB into the file or later, however few segments lead there.
TEST(ProbeImageSize, WalkStopsAt16MiB) {
  testing::ScopedTempDir dir;
  const std::string path = dir.file("sparse.jpg");
  constexpr off_t Limit = off_t{16} << 20;
  write_sparse_walk(path, Limit - 1);
  expect_probe(probe(path), ImageKind::Jpeg, 40, 30);
  write_sparse_walk(path, Limit);
  expect_probe(probe(path), ImageKind::None, 0, 0);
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
  auto result = std::async(std::launch::async, [&fifo] { return probe(fifo); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the probe waits on a FIFO";
    // Give the waiting probe a writer and an end of file, so the test can finish.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  expect_probe(result.get(), ImageKind::None, 7, 9);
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

// --- The run's cache ---

Probe lookup(ImageSizes& sizes, const std::string& path) {
  std::uint16_t width = 7;
  std::uint16_t height = 9;
  const ImageKind kind = lookup_image_size(sizes, path, width, height);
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
