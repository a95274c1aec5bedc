// What the batch form takes as an input: the names of a walked folder's files that are inputs,
// and the first bytes of a file that make it text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumivert {

// What a walk does with a file of a walked folder, by its name.
enum class NameVerdict {
  Leave,  // not an input; nothing is said
  Take,   // an input
  Page,   // an --include glob took an HTML page: skipped, with a note
};

// The names a walk takes: those matching an --include glob (fnmatch, case as given), less HTML
// pages; without --include, the documents of DefaultDocuments, less HTML pages and compressed or
// binary files by their extension.
class Selection {
 public:
  explicit Selection(const std::vector<std::string>& includes) : includes_(includes) {}

  NameVerdict judge(const char* name) const;

 private:
  const std::vector<std::string>& includes_;
};

// The globs a walk takes without --include, matched without regard to case ("Readme",
// "README.TXT", "license"), as real trees spell these names every way.
inline constexpr const char* DefaultDocuments[] = {
    "*.txt",    "*.text",   "*.md",     "README*",  "NEWS*",     "ChangeLog*",
    "CHANGES*", "HISTORY*", "FAQ*",     "TODO*",    "INSTALL*",  "AUTHORS*",
    "THANKS*",  "COPYING*", "LICENSE*", "LICENCE*", "copyright",
};

// How much of a file the text check reads.
constexpr std::size_t TextHeadBytes = 8192;

// Whether a file is text, from its first TextHeadBytes bytes. When it is not, what it is:
// "gzip data", "PDF document", "binary data" (a NUL byte), "control characters".
struct TextVerdict {
  bool text = true;
  std::string_view kind;
};

// A file is text unless its head begins with the signature of a known binary format, or holds a
// NUL byte (after no UTF-16 or UTF-32 byte-order mark), or more than one byte in twenty is a
// control character other than tab, line feed, vertical tab, form feed, carriage return,
// backspace, escape and Ctrl-Z. Bytes from 0x80 up count as text: they are UTF-8, or the letters
// of a single-byte character set (Latin-1, KOI8-R, CP866, CP437...). An empty file is text.
TextVerdict classify_head(std::string_view head);

// The text check of the batch form: reads the head of the open regular file fd, without moving
// its offset, and classifies it. A file that cannot be read counts as text here: its conversion
// then says what is wrong with it.
TextVerdict check_text(int fd);

}  // namespace lumivert
