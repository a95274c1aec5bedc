// The probes against images made by other tools: sample GIF, JPEG and PNG files shipped with the
// ImageMagick documentation (Debian package imagemagick-6-doc), and the small GIF, JPEG, PNG and
// WebP files of a Python installation's test data where this machine has one, measured by `file`
// (package file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classic/links.h"
#include "common/image_probe.h"
#include "support/temp_dir.h"

namespace lumivert {
namespace {

namespace fs = std::filesystem;

constexpr const char* FileTool = "/usr/bin/file";
constexpr const char* ImageFolders[] = {
    "/usr/share/doc/imagemagick-6-common/html/images",
    "/usr/share/doc/imagemagick-6-common/html/www/Magick++",
};
constexpr const char* ImageExtensions[] = {".gif", ".jpg", ".png", ".webp"};

// Python's test data holds one small picture in many formats, WebP among them. The first copy
// found is enough: Debian's (package libpython3.x-testsuite) or one under pyenv.
std::optional<fs::path> python_test_images() {
  std::vector<fs::path> libraries = {"/usr/lib"};
  const char* pyenv = std::getenv("PYENV_ROOT");
  std::error_code error;
  for (const auto& version : fs::directory_iterator(
           fs::path(pyenv && *pyenv ? pyenv : "/root/.pyenv") / "versions", error)) {
    libraries.push_back(version.path() / "lib");
  }
  for (const fs::path& library : libraries) {
    for (const auto& entry : fs::directory_iterator(library, error)) {
      if (entry.path().filename().string().starts_with("python3")) {
        for (const char* folder : {"test/imghdrdata", "test/test_email/data"}) {
          if (fs::exists(entry.path() / folder / "python.webp", error)) {
            return entry.path() / folder;
          }
        }
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> sample_images() {
  std::vector<fs::path> folders(std::begin(ImageFolders), std::end(ImageFolders));
  if (const std::optional<fs::path> python = python_test_images()) folders.push_back(*python);
  std::vector<std::string> paths;
  for (const fs::path& folder : folders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() &&
          std::find(std::begin(ImageExtensions), std::end(ImageExtensions), extension) !=
              std::end(ImageExtensions)) {
        paths.push_back(entry.path().string());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct Measured {
  ImageKind kind = ImageKind::None;  // None where `file` gives no size
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool classic = false;  // false for images the classic probe is not meant to size
};

// "GIF image data, version 89a, 56 x 70", "JPEG image data, JFIF standard 1.01, ..., baseline,
// precision 8, 384x288, components 3", "PNG image data, 70 x 46, 16-bit/color RGB, ..." and
// "RIFF (little-endian) data, Web/P image, VP8 encoding, 16x16, ..." (for a lossy WebP file only).
Measured parse_file_report(const std::string& report) {
  static const std::regex gif(R"(^GIF image data, version 8[79]a, (\d+) x (\d+)$)");
  static const std::regex jfif(
      R"(^JPEG image data, JFIF standard.*, (baseline|extended sequential), precision \d+, )");
  static const std::regex jpeg(R"(^JPEG image data, .*, precision \d+, (\d+)x(\d+),)");
  static const std::regex png(R"(^PNG image data, (\d+) x (\d+),)");
  static const std::regex webp(
      R"(^RIFF \(little-endian\) data, Web/P image, VP8 encoding, (\d+)x(\d+),)");
  const auto size = [](ImageKind kind, const std::smatch& match) {
    return Measured{kind, static_cast<std::uint32_t>(std::stoul(match[1])),
                    static_cast<std::uint32_t>(std::stoul(match[2]))};
  };
  std::smatch match;
  Measured measured;
  if (std::regex_search(report, match, gif)) {
    measured = size(ImageKind::Gif, match);
    measured.classic = true;
  } else if (std::regex_search(report, match, jpeg)) {
    measured = size(ImageKind::Jpeg, match);
    measured.classic = std::regex_search(report, jfif);
  } else if (std::regex_search(report, match, png)) {
    measured = size(ImageKind::Png, match);
  } else if (std::regex_search(report, match, webp)) {
    measured = size(ImageKind::Webp, match);
  }
  return measured;
}

// What `file` says about each of paths, one line each.
std::vector<std::string> file_reports(const std::vector<std::string>& paths) {
  testing::ProgramRun run;
  run.program = FileTool;
  run.args = {"-b", "--"};
  run.args.insert(run.args.end(), paths.begin(), paths.end());
  const testing::ProgramResult result = testing::run_program(run);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> reports;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) reports.push_back(line);
  EXPECT_EQ(reports.size(), paths.size()) << result.out;
  reports.resize(paths.size());
  return reports;
}

void expect_modern(const std::string& path, const Measured& expected) {
  const std::optional<ImageDimensions> found = probe_modern_image(path);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->kind, expected.kind);
  EXPECT_EQ(found->width, expected.width);
  EXPECT_EQ(found->height, expected.height);
}

TEST(RealImages, ProbeAgreesWithFileTool) {
  if (::access(FileTool, X_OK) != 0) GTEST_SKIP() << "needs " << FileTool << " (package file)";
  const std::vector<std::string> images = sample_images();
  if (images.empty()) {
    GTEST_SKIP() << "needs the sample images of package imagemagick-6-doc in " << ImageFolders[0];
  }
  const std::vector<std::string> reports = file_reports(images);
  int gifs = 0;
  int jpegs = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i] + ": " + reports[i]);
    const Measured expected = parse_file_report(reports[i]);
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    const ImageKind kind = probe_image_size(images[i], width, height);
    if (!expected.classic) continue;
    EXPECT_EQ(kind, expected.kind);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
    (expected.kind == ImageKind::Gif ? gifs : jpegs) += 1;
  }
  EXPECT_GE(gifs, 3);
  EXPECT_GE(jpegs, 3);
}

// Progressive JPEG files too, and PNG.
TEST(RealImages, ModernProbeAgreesWithFileTool) {
  if (::access(FileTool, X_OK) != 0) GTEST_SKIP() << "needs " << FileTool << " (package file)";
  const std::vector<std::string> images = sample_images();
  if (images.empty()) {
    GTEST_SKIP() << "needs the sample images of package imagemagick-6-doc in " << ImageFolders[0];
  }
  const std::vector<std::string> reports = file_reports(images);
  std::array<int, 5> sized{};  // by ImageKind
  int jpegs_unsized_by_classic = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i] + ": " + reports[i]);
    const Measured expected = parse_file_report(reports[i]);
    if (expected.kind == ImageKind::None) continue;
    expect_modern(images[i], expected);
    sized[static_cast<std::size_t>(expected.kind)] += 1;
    if (expected.kind == ImageKind::Jpeg && !expected.classic) jpegs_unsized_by_classic += 1;
  }
  EXPECT_GE(sized[static_cast<std::size_t>(ImageKind::Gif)], 3);
  EXPECT_GE(sized[static_cast<std::size_t>(ImageKind::Jpeg)], 3);
  EXPECT_GE(sized[static_cast<std::size_t>(ImageKind::Png)], 3);
  EXPECT_GE(jpegs_unsized_by_classic, 2);  // the doc's progressive ones
}

// The first lossy bitstream chunk ("VP8 ") of a WebP file, header included; "" when none.
std::string lossy_chunk(const std::string& webp) {
  const auto le32 = [&webp](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(webp[at + i]);
    return value;
  };
  for (std::size_t at = 12; at + 8 <= webp.size();) {
    const std::uint32_t size = le32(at + 4);
    if (webp.compare(at, 4, "VP8 ") == 0) return webp.substr(at, 8 + std::size_t{size});
    at += 8 + std::size_t{size} + (size & 1);
  }
  return {};
}

std::string le32_bytes(std::size_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  return out;
}

// `file` sizes a lossy WebP file only. An extended one (VP8X) that holds a lossy bitstream is
// measured by `file` on a plain lossy file made of that bitstream chunk alone, which the probe
// must size the same.
TEST(RealImages, ModernProbeAgreesOnWebp) {
  if (::access(FileTool, X_OK) != 0) GTEST_SKIP() << "needs " << FileTool << " (package file)";
  std::vector<std::string> images = sample_images();
  std::erase_if(images, [](const std::string& path) { return !path.ends_with(".webp"); });
  if (images.empty()) {
    GTEST_SKIP() << "no WebP sample on this machine (looked for Python's test data)";
  }
  testing::ScopedTempDir dir;
  int measured = 0;
  for (const std::string& path : images) {
    Measured expected = parse_file_report(file_reports({path})[0]);
    SCOPED_TRACE(path);
    if (expected.kind == ImageKind::None) {
      const std::string chunk = lossy_chunk(testing::read_file(path));
      if (chunk.empty()) continue;
      const std::string lossy = dir.file("lossy.webp");
      testing::write_file(lossy, "RIFF" + le32_bytes(4 + chunk.size()) + "WEBP" + chunk);
      const std::string report = file_reports({lossy})[0];
      SCOPED_TRACE("its lossy chunk: " + report);
      expected = parse_file_report(report);
      ASSERT_EQ(expected.kind, ImageKind::Webp);
      expect_modern(lossy, expected);
    }
    expect_modern(path, expected);
    measured += 1;
  }
  EXPECT_GE(measured, 1);
}

// WebP files made by libwebp's own tools (package webp) from the PNG samples: lossy (VP8) and
// lossless (VP8L) by cwebp, and extended (VP8X) by webpmux adding metadata to the lossy one. Each
// must have the size `file` measured on its PNG.
TEST(RealImages, ModernProbeSizesWebpFromItsEncoder) {
  constexpr const char* Encoder = "/usr/bin/cwebp";
  constexpr const char* Muxer = "/usr/bin/webpmux";
  if (::access(FileTool, X_OK) != 0 || ::access(Encoder, X_OK) != 0 || ::access(Muxer, X_OK) != 0) {
    GTEST_SKIP() << "needs " << FileTool << ", " << Encoder << " and " << Muxer
                 << " (packages file, webp)";
  }
  std::vector<std::string> pngs = sample_images();
  std::erase_if(pngs, [](const std::string& path) { return !path.ends_with(".png"); });
  if (pngs.size() > 6) pngs.resize(6);
  if (pngs.empty()) GTEST_SKIP() << "needs the PNG samples of package imagemagick-6-doc";
  const std::vector<std::string> reports = file_reports(pngs);
  testing::ScopedTempDir dir;
  testing::write_file(dir.file("note.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  const std::string lossy = dir.file("lossy.webp");
  const std::string lossless = dir.file("lossless.webp");
  const std::string extended = dir.file("extended.webp");
  std::set<std::string> chunks;  // the first chunk of every file made
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const Measured png = parse_file_report(reports[i]);
    if (png.kind != ImageKind::Png) continue;
    SCOPED_TRACE(pngs[i]);
    const std::string png_path = "'" + pngs[i] + "'";
    for (const std::string& command : {
             std::string(Encoder) + " -quiet -q 75 " + png_path + " -o " + lossy,
             std::string(Encoder) + " -quiet -lossless " + png_path + " -o " + lossless,
             std::string(Muxer) + " -set xmp " + dir.file("note.xmp") + " " + lossy + " -o " +
                 extended + " >/dev/null",
         }) {
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const std::string* path : {&lossy, &lossless, &extended}) {
      const std::string chunk = testing::read_file(*path).substr(12, 4);
      SCOPED_TRACE(chunk);
      chunks.insert(chunk);
      expect_modern(*path, Measured{ImageKind::Webp, png.width, png.height});
    }
  }
  // A picture with an alpha channel makes even the lossy file an extended one.
  EXPECT_EQ(chunks, (std::set<std::string>{"VP8 ", "VP8L", "VP8X"}));
}

TEST(RealImages, ImageTagCarriesTheSize) {
  const std::string gif = std::string(ImageFolders[0]) + "/smile.gif";
  const std::string jpeg = std::string(ImageFolders[0]) + "/rose.jpg";
  if (::access(gif.c_str(), R_OK) != 0 || ::access(jpeg.c_str(), R_OK) != 0) {
    GTEST_SKIP() << "needs the sample images of package imagemagick-6-doc";
  }
  std::string out;
  ImageSizes images;
  const FileFolder here;
  link_line(gif + " and " + jpeg + "\n", false, images, here, out);
  EXPECT_EQ(out, "<IMG src=\"" + gif + "\" WIDTH=48 HEIGHT=48 BORDER=0 ALT=\"" + gif +
                     "\"> and <IMG src=\"" + jpeg + "\" WIDTH=70 HEIGHT=46 BORDER=0 ALT=\"" + jpeg +
                     "\">\n");
}

}  // namespace
}  // namespace lumivert
