// The probe against images made by other tools: sample GIF and JPEG files shipped with the
// ImageMagick documentation (Debian package imagemagick-6-doc), measured by `file` (package file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "html/image_probe.h"
#include "html/links.h"
#include "support/temp_dir.h"

namespace lumivert {
namespace {

namespace fs = std::filesystem;

// Compares the probe's answers with those of the `file` program on the sample images found on the
// machine, then checks that the size reaches the tag link_line writes. The paths are collected and
// sorted once, handed to a single run of the tool, and its output is read back one line per path,
// so list and reports must keep the same order. A report that neither pattern matches is not
// compared. Both tests skip when what they need is not installed.
constexpr const char* FileTool = "/usr/bin/file";
constexpr const char* ImageFolders[] = {
    "/usr/share/doc/imagemagick-6-common/html/images",
    "/usr/share/doc/imagemagick-6-common/html/www/Magick++",
};

std::vector<std::string> sample_images() {
  std::vector<std::string> paths;
  for (const char* folder : ImageFolders) {
    std::error_code error;
    // A folder that cannot be opened sets error and gives an end iterator, so the loop body does
    // not run; the caller then sees an empty list and skips, with no exception thrown here.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".gif" || extension == ".jpg")) {
        paths.push_back(entry.path().string());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

struct Measured {
  bool known = false;  // false for images the probe is not meant to size (progressive JPEG)
  ImageKind kind = ImageKind::None;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// "GIF image data, version 89a, 56 x 70" and "JPEG image data, JFIF standard 1.01, ...,
// baseline, precision 8, 384x288, components 3".
Measured parse_file_report(const std::string& report) {
  static const std::regex gif(R"(^GIF image data, version 8[79]a, (\d+) x (\d+)$)");
  static const std::regex jpeg(
      R"(^JPEG image data, JFIF standard.*, (baseline|extended sequential), precision \d+, (\d+)x(\d+),)");
  std::smatch match;
  Measured measured;
  if (std::regex_search(report, match, gif)) {
    measured = {true, ImageKind::Gif, static_cast<std::uint16_t>(std::stoul(match[1])),
                static_cast<std::uint16_t>(std::stoul(match[2]))};
  } else if (std::regex_search(report, match, jpeg)) {
    // Group 1 is the coding, so the size is in groups 2 and 3: for the baseline report above, 384
    // and 288.
    measured = {true, ImageKind::Jpeg, static_cast<std::uint16_t>(std::stoul(match[2])),
                static_cast<std::uint16_t>(std::stoul(match[3]))};
  }
  return measured;
}

TEST(RealImages, ProbeAgreesWithFileTool) {
  if (::access(FileTool, X_OK) != 0) GTEST_SKIP() << "needs " << FileTool << " (package file)";
  const std::vector<std::string> images = sample_images();
  if (images.empty()) {
    GTEST_SKIP() << "needs the sample images of package imagemagick-6-doc in " << ImageFolders[0];
  }
  testing::ProgramRun run;
  run.program = FileTool;
  // -b leaves the file names out, so a report begins with the image type, as the ^ in both
  // patterns needs; -- ends the options before the paths.
  run.args = {"-b", "--"};
  run.args.insert(run.args.end(), images.begin(), images.end());
  const testing::ProgramResult result = testing::run_program(run);
  ASSERT_EQ(result.status, 0) << result.err;

  std::istringstream reports(result.out);
  int gifs = 0;
  int jpegs = 0;
  for (const std::string& path : images) {
    std::string report;
    ASSERT_TRUE(std::getline(reports, report)) << "no report for " << path;
    SCOPED_TRACE(path + ": " + report);
    const Measured expected = parse_file_report(report);
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    const ImageKind kind = probe_image_size(path, width, height);
    // The probe has run on this image too, but without a measured size there is nothing to hold
    // its answer against.
    if (!expected.known) continue;
    EXPECT_EQ(kind, expected.kind);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
    (expected.kind == ImageKind::Gif ? gifs : jpegs) += 1;
  }
  // Without these floors the test would pass with nothing compared, for instance if the tool
  // worded its reports in a way the patterns miss.
  EXPECT_GE(gifs, 3);
  EXPECT_GE(jpegs, 3);
}

TEST(RealImages, ImageTagCarriesTheSize) {
  const std::string gif = std::string(ImageFolders[0]) + "/smile.gif";
  const std::string jpeg = std::string(ImageFolders[0]) + "/rose.jpg";
  if (::access(gif.c_str(), R_OK) != 0 || ::access(jpeg.c_str(), R_OK) != 0) {
    GTEST_SKIP() << "needs the sample images of package imagemagick-6-doc";
  }
  std::string out;
  ImageSizes images;
  link_line(gif + " and " + jpeg + "\n", false, images, out);
  EXPECT_EQ(out, "<IMG src=\"" + gif + "\" WIDTH=48 HEIGHT=48 BORDER=0 ALT=\"" + gif +
                     "\"> and <IMG src=\"" + jpeg + "\" WIDTH=70 HEIGHT=46 BORDER=0 ALT=\"" + jpeg +
                     "\">\n");
}

}  // namespace
}  // namespace lumivert
