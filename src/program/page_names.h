// The names of the batch form's pages: each taken once in a run, never lost to a collision.
//
// A page is named after its input as in a single-file run ("README.Debian" -> "README.html").
// When several inputs of one folder would get the same page name that way, each of them is named
// after its whole name instead ("README" -> "README.html", "README.Debian" ->
// "README.Debian.html"). An input whose page name is still another input's gets none and fails.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumivert {

// The page's name after the input's whole final component: "README.Debian" ->
// "README.Debian.html", "dir/notes.txt" -> "dir/notes.txt.html".
std::string whole_name_page(std::string_view input_name);

// One input of a folder and the name of its page in that folder.
struct FolderPage {
  std::string input;  // the file's name in the folder
  std::string page;   // the page's file name; empty: every name it could take is another's
};

// The pages of a folder's inputs (file names, in any order), in the same order. Those whose
// derived page name no other input of the folder derives keep it; the others are named after
// their whole name; one of those whose whole-name page is another input's derived name gets none.
// The answer does not depend on the order of the inputs.
std::vector<FolderPage> name_folder_pages(std::vector<std::string> inputs);

// What happened to an input's page name in the run.
enum class Claim {
  Kept,     // the name asked for
  Renamed,  // asked for another input's page name: named after the whole name instead
  Clash,    // both names are other inputs'
};

struct PageClaim {
  Claim claim = Claim::Kept;
  std::string page;    // the name taken (Kept, Renamed), or the last one found taken (Clash)
  std::string holder;  // the input holding the name asked for (Renamed), or page (Clash)
};

// The page names taken so far in a run, and the input that took each, compared as
// comparable_path writes them. It grows with the number of pages of the run, so the batch form
// keeps it only when inputs are named one by one (the command line's files, --files-from),
// whose pages may meet any other's.
class RunPages {
 public:
  // Takes page for input, or when another input holds it, whole (unless it is page itself or
  // also another's). An input that asks again for a name it holds has it again.
  PageClaim claim(std::string_view input, const std::string& page, const std::string& whole);

 private:
  std::unordered_map<std::string, std::string> holders_;  // page -> input
};

// A path as the run compares it: "." parts and repeated slashes dropped ("./a//b" -> "a/b").
std::string comparable_path(std::string_view path);

}  // namespace lumivert
