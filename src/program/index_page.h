// The batch form's --index: an index.html in every folder the run put pages in, and in the
// folders between them and the output root, so that every page can be reached from the root's.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/generator.h"
#include "engine/page_options.h"
#include "program/convert_file.h"
#include "program/output_tree.h"

namespace lumivert {

// The name of a folder's index page. An input whose page would have this name is not converted
// with --index.
constexpr std::string_view IndexPageName = "index.html";

// One page an index lists.
struct IndexEntry {
  std::string name;        // the page's file name, as its folder holds it
  std::string title;       // UTF-8
  std::uint64_t size = 0;  // of the page, in bytes
};

// An index page that was not written, with the messages that say why.
struct IndexFailure {
  std::string page;
  std::vector<Message> messages;
};

// How the folders of the index pages are entered: below the open output folder, one at a time and
// never through a symbolic link; or, for pages beside their inputs, by name, the folder itself not
// through a link.
class FolderOpener {
 public:
  struct Entered {
    int fd = -1;       // open until the next enter; -1: no index there
    std::string link;  // then, when a symbolic link stands where a folder goes: its name
  };
  // root: the open output folder named root_name; -1: pages lie beside their inputs.
  FolderOpener(int root, const std::string& root_name);
  Entered enter(const std::string& folder);  // a folder as the index keeps it

 private:
  std::optional<OutputFolders> tree_;
  std::string root_;
  Descriptor beside_;
};

// What the index pages of a run need, gathered from its workers, and the writing of the pages.
// It holds one IndexEntry per page the run lists and the path of each folder that holds or leads
// to one: memory grows with the number of pages, as the index pages do, and by nothing else.
class IndexPages {
 public:
  // Lists page (converted, or up to date), whose title is title (UTF-8), below root: the output
  // folder, or with --batch the named folder (a named file's own folder). Its size is looked up
  // here. Any worker may call it at any time.
  void add(std::string_view root, std::string_view page, std::string title);

  // Writes every index page, each listing its pages and sub-folders by name and linking up to
  // its parent's, in the style of options (the built-in style, --css or --no-style; never a
  // fragment). An existing index.html that lumivert did not write is left as it is. Returns the
  // pages that could not be written.
  std::vector<IndexFailure> write(const PageOptions& options, const Date& date,
                                  FolderOpener& folders);

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<IndexEntry>> folders_;  // by normalised path
};

// A page's title as UTF-8: a modern page's (code page 1208) is that already; a classic page's is
// in the character set its page declares.
std::string title_in_utf8(std::string_view title, int code_page);

// The title of an existing page of the program's, classic or modern, as UTF-8; empty when its
// head holds none.
std::string title_of_page(const std::string& path);

// A size for readers: "512 bytes", "1.5 KiB", "23 KiB", "4.0 MiB".
std::string readable_size(std::uint64_t bytes);

}  // namespace lumivert
