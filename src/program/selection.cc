// What the batch form takes as an input.
#include "program/selection.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/ascii.h"
#include "common/file.h"
#include "common/page_name.h"

namespace lumivert {
namespace {

// Extensions of the files the default selection leaves out although a document's glob matches
// them ("ChangeLog.gz", "README.pdf", "README.htm"): compressed, archived, images, PDF and
// pages. Compared without regard to case.
constexpr std::string_view NotDocuments[] = {
    "gz",   "tgz", "bz2",  "tbz", "xz",  "txz", "zst",  "lz",  "lzma",
    "lz4",  "z",   "zip",  "7z",  "rar", "tar", "pdf",  "png", "jpg",
    "jpeg", "gif", "webp", "bmp", "ico", "tif", "tiff", "htm", "xhtml",
};

bool has_excluded_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  return std::any_of(
      std::begin(NotDocuments), std::end(NotDocuments),
      [extension](std::string_view excluded) { return equals_ignoring_case(extension, excluded); });
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view kind;
};

using namespace std::string_view_literals;

// The first bytes of binary formats met among documents, and what the note calls them.
constexpr Signature Signatures[] = {
    {0, "%PDF-"sv, "PDF document"},
    {0, "\x1f\x8b"sv, "gzip data"},
    {0, "\x1f\x9d"sv, "compress data"},
    {0, "BZh"sv, "bzip2 data"},  // and a block's magic number, checked below
    {0,
     "\xfd"
     "7zXZ\0"sv,
     "xz data"},
    {0, "\x28\xb5\x2f\xfd"sv, "zstd data"},
    {0, "PK\x03\x04"sv, "zip archive"},
    {0, "PK\x05\x06"sv, "zip archive"},
    {0, "7z\xbc\xaf\x27\x1c"sv, "7-zip archive"},
    {0, "Rar!\x1a\x07"sv, "RAR archive"},
    {257, "ustar"sv, "tar archive"},
    {0, "\x89PNG\r\n\x1a\n"sv, "PNG image"},
    {0, "GIF87a"sv, "GIF image"},
    {0, "GIF89a"sv, "GIF image"},
    {0, "\xff\xd8\xff"sv, "JPEG image"},
    {8, "WEBP"sv, "WebP image"},  // after "RIFF" and a length, checked below
    {0,
     "\x7f"
     "ELF"sv,
     "ELF executable"},
    {0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "OLE document"},
};

bool matches(std::string_view head, const Signature& signature) {
  if (head.substr(std::min(head.size(), signature.offset)).substr(0, signature.bytes.size()) !=
      signature.bytes) {
    return false;
  }
  // Two signatures need more than their bytes: "BZh" begins words, "WEBP" is in a RIFF file.
  if (signature.bytes == "BZh") {
    return head.size() >= 10 && head[3] >= '1' && head[3] <= '9' &&
           head.substr(4, 6) == "\x31\x41\x59\x26\x53\x59"sv;
  }
  if (signature.bytes == "WEBP") return head.starts_with("RIFF");
  return true;
}

// The byte-order marks of UTF-16 and UTF-32, whose text holds NUL bytes.
bool has_wide_byte_order_mark(std::string_view head) {
  return head.starts_with("\xff\xfe"sv) || head.starts_with("\xfe\xff"sv) ||
         head.starts_with("\0\0\xfe\xff"sv);
}

// Control characters found in text: tab, line feed, vertical tab, form feed, carriage return;
// backspace (overstruck text), escape (terminal colours) and Ctrl-Z (DOS's end of file).
constexpr bool is_text_control(unsigned char c) {
  return (c >= '\t' && c <= '\r') || c == '\b' || c == 0x1b || c == 0x1a;
}

}  // namespace

NameVerdict Selection::judge(const char* name) const {
  if (includes_.empty()) {
    if (has_html_extension(name) || has_excluded_extension(name)) return NameVerdict::Leave;
    const bool document =
        std::any_of(std::begin(DefaultDocuments), std::end(DefaultDocuments),
                    [name](const char* glob) { return ::fnmatch(glob, name, FNM_CASEFOLD) == 0; });
    return document ? NameVerdict::Take : NameVerdict::Leave;
  }
  const bool included = std::any_of(
      includes_.begin(), includes_.end(),
      [name](const std::string& glob) { return ::fnmatch(glob.c_str(), name, 0) == 0; });
  if (!included) return NameVerdict::Leave;
  return has_html_extension(name) ? NameVerdict::Page : NameVerdict::Take;
}

TextVerdict classify_head(std::string_view head) {
  for (const Signature& signature : Signatures) {
    if (matches(head, signature)) return TextVerdict{false, signature.kind};
  }
  if (has_wide_byte_order_mark(head)) return TextVerdict{};
  std::size_t controls = 0;
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return TextVerdict{false, "binary data"};
    if ((byte < 0x20 && !is_text_control(byte)) || byte == 0x7f) ++controls;
  }
  // Text holds few stray control characters; anything else holds many.
  if (controls * 20 > head.size()) return TextVerdict{false, "control characters"};
  return TextVerdict{};
}

TextVerdict check_text(int fd) {
  std::string head(TextHeadBytes, '\0');
  std::size_t size = 0;
  while (size < head.size()) {
    const ssize_t got =
        ::pread(fd, head.data() + size, head.size() - size, static_cast<off_t>(size));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return TextVerdict{};
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  head.resize(size);
  return classify_head(head);
}

}  // namespace lumivert
