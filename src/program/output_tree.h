// Where the batch form puts its pages: folders made and entered one at a time from an open
// folder, never through a symbolic link, each made once; what stands at a page's name already;
// and the marks that tell the program's own pages from other files.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "engine/page_options.h"
#include "program/convert_file.h"

namespace lumivert {

// The extended attributes the batch form sets on every page it writes: the first says the program
// wrote it, the second holds options_digest of the options that shaped it.
constexpr std::string_view PageMark = "user.lumivert";
constexpr std::string_view OptionsMark = "user.lumivert.options";

// Sixteen hexadecimal digits that change with everything in options that shapes a page, and
// with the program's version: two runs that would make different pages of a document differ.
std::string options_digest(const PageOptions& options);

// Makes the folder path and those above it that are missing (0777 less the umask), following the
// links the user's name holds, as "mkdir -p" does, and opens it; an empty Descriptor when it
// cannot be made or opened.
Descriptor make_output_root(const std::string& path);

// A folder a page goes to, open, or why it is not.
struct PageFolder {
  int fd = -1;       // -1: the page cannot be written there
  std::string link;  // then, when a symbolic link stands where a folder goes: its name
};

// The folders below an open root one worker writes pages to. The folders of the last page stay
// open, so a run of pages in one folder, or in folders below it, opens each folder once and makes
// it (only when missing) once; at most 16 are held open at a time, however deep the tree.
class OutputFolders {
 public:
  // root: the open output folder (-1 when it could not be made), named root_name in messages.
  OutputFolders(int root, std::string root_name);

  // Enters folder, a path below the root ("" for the root, "a/b"), making what is missing. A
  // symbolic link standing where a folder goes is never followed.
  PageFolder enter(std::string_view folder);

 private:
  struct Level {
    std::string name;
    Descriptor fd;  // closed for the levels above the few held open
  };
  // Opens chain_[level] in the level above it (made first when missing and make is set), and
  // closes the shallowest one held open when too many are.
  bool open_level(std::size_t level, bool make);
  std::string shown(std::size_t levels) const;  // the name of the first levels, for messages

  int root_;
  std::string root_name_;
  std::vector<Level> chain_;    // the folders of the last page, from the root down
  std::size_t first_open_ = 0;  // chain_[first_open_] and the deeper ones are open
};

// What stands at a page's name before the page is written.
struct ExistingPage {
  enum class Kind { Missing, Regular, Link, Other, Unreadable } kind = Kind::Missing;
  struct stat info {};  // when Regular; when Unreadable, what could be seen of it
  bool ours = false;    // a page the program wrote: its generator line, or its mark
  std::string options;  // its recorded options_digest; empty: none
};

// Looks at name in folder without following a link, and, for a regular file, reads its marks and
// the start of its bytes.
ExistingPage look_at_page(int folder, const std::string& name);

}  // namespace lumivert
