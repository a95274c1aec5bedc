// One input of the batch form: opened as the file that was found, its page written without
// following a link and only over a page of the program's own, --update deciding by date and by
// the options that made the page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file.h"
#include "engine/page_options.h"
#include "program/convert_file.h"
#include "program/input_file.h"
#include "program/output_tree.h"

namespace lumivert {

// Where an input was found, so that the file opened is that one.
struct FoundInput {
  // The walked folder that holds it, open; the input is its final component there. Null for a
  // named input.
  std::shared_ptr<const Descriptor> folder;
  std::optional<FileId> id;  // what the walk, or stat of the resolved name, saw
  std::string resolved;      // a named input's name with its links resolved; empty: as named
};

// A name from the command line or --files-from: the user chose it, so its links are resolved,
// once, here; what it is then is what the worker must open.
FoundInput found_by_name(const std::string& name);

// What every page of a batch run shares.
struct BatchPages {
  const PageOptions& options;
  bool update = false;  // keep a page newer than its input and made with the same options
  bool force = false;   // replace files that are no pages of the program's
  std::string digest;   // options_digest(options)
};

// The folders one worker writes pages into, kept open from page to page: below an open output
// folder, or beside the inputs.
class PagePlaces {
 public:
  // Pages below root, the open output folder named root_name ("site/") in messages; -1 when it
  // could not be made.
  static PagePlaces below(int root, std::string root_name);
  static PagePlaces beside();

  struct Place {
    int fd = -1;                   // the open folder; -1: no page there (problem says why)
    std::string name;              // the page's name inside it
    std::vector<Message> problem;  // when fd is -1, unless the caller's usual message fits
  };
  Place place(const std::string& page, const std::string& input, const FoundInput& found);

 private:
  PagePlaces() = default;

  std::optional<OutputFolders> tree_;  // with an output folder
  std::string root_name_;
  std::string folder_name_;  // beside: the folder last opened by its name
  Descriptor folder_;
};

enum class BatchStatus { Converted, UpToDate, NotText, Failed };

struct BatchFileResult {
  BatchStatus status = BatchStatus::Failed;
  std::vector<Message> messages;
  std::uint64_t bytes = 0;    // the input's size, once it is open
  std::string_view not_text;  // NotText: what the input is instead ("gzip data")
  std::string title;          // Converted: the page's title, in its code page
  int code_page = 0;
};

// Converts input into page as a single run would, or keeps the page (--update), or skips an
// input that is not text, or refuses.
BatchFileResult convert_batch_file(const FileRun& run, const BatchPages& pages, PagePlaces& places,
                                   const std::string& input, const std::string& page,
                                   const FoundInput& found);

}  // namespace lumivert
