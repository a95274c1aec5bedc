// One input of the batch form.
#include "program/batch_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "common/generator.h"
#include "common/page_name.h"
#include "program/console.h"
#include "program/output_file.h"
#include "program/selection.h"

namespace lumivert {
namespace {

// Takes one input of a batch run from its name to a finished page, or to the reason there is none.
// The input is opened and judged first, then the page's folder is found and whatever already
// stands under the page's name is examined; the output is created only once those checks have
// passed. PagePlaces carries its open folder from one page to the next, so calls on one object
// depend on the calls before them.
bool is_newer(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  // Equal stamps give false, so under --update a page exactly as old as its input is made again.
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

FoundInput found_by_name(const std::string& name) {
  FoundInput found;
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return found;  // opened as named, and the open says why it fails
  found.resolved = resolved.get();
  struct stat info {};
  // When stat fails, id stays empty but the resolved name is kept.
  if (::stat(found.resolved.c_str(), &info) == 0) found.id = id_of(info);
  return found;
}

PagePlaces PagePlaces::below(int root, std::string root_name) {
  PagePlaces places;
  // The tree takes root_name before the next line moves from it; swapped, it would be built from a
  // moved-from string.
  places.tree_.emplace(root, root_name);
  places.root_name_ = std::move(root_name);
  return places;
}

PagePlaces PagePlaces::beside() {
  return PagePlaces();
}

PagePlaces::Place PagePlaces::place(const std::string& page, const std::string& input,
                                    const FoundInput& found) {
  Place place;
  const std::size_t cut = final_component_start(page);
  place.name = page.substr(cut);
  const std::string_view folder = std::string_view(page).substr(0, cut);
  if (tree_) {
    // A page outside the root comes back with fd -1 and no problem, which makes the caller use its
    // usual open error.
    if (!folder.starts_with(root_name_)) return place;
    std::string_view below = folder.substr(root_name_.size());
    // With root "site/", the folder "site/a/b/" becomes "a/b"; a page directly in the root leaves
    // an empty string.
    if (below.ends_with('/')) below.remove_suffix(1);
    const PageFolder entered = tree_->enter(below);
    if (!entered.link.empty())
      place.problem.push_back(message({}, entered.link, text::FolderIsLinkTail));
    place.fd = entered.fd;
    return place;
  }
  // Beside its input: in the folder the walk found it in, when that is the page's folder.
  if (found.folder && folder == std::string_view(input).substr(0, final_component_start(input))) {
    // The descriptor is borrowed: found.folder goes on owning it and must outlive the use of
    // place.
    place.fd = found.folder->get();
    return place;
  }
  // The test of folder_ matters for a page named without a folder: folder_name_ starts out empty
  // and would match before anything was opened.
  if (!folder_ || folder_name_ != folder) {
    folder_name_ = folder;
    // An empty path cannot be opened, so "page.html" needs "." for its folder.
    const std::string path = folder.empty() ? std::string(".") : std::string(folder);
    folder_ = Descriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  // Still owned by folder_, so it holds only until a later call opens another folder.
  place.fd = folder_.get();
  return place;
}

BatchFileResult convert_batch_file(const FileRun& run, const BatchPages& pages, PagePlaces& places,
                                   const std::string& input, const std::string& page,
                                   const FoundInput& found) {
  // Starts as Failed, so the early returns below that only add a message report a failure.
  BatchFileResult result;
  std::vector<Message>& messages = result.messages;
  const int input_folder = found.folder ? found.folder->get() : AT_FDCWD;
  // A walked "docs/a.txt" is opened as "a.txt" inside the folder the walk held open; a named input
  // goes by its resolved path, or as typed if that is empty.
  const std::string open_name = found.folder ? input.substr(final_component_start(input))
                                : found.resolved.empty() ? input
                                                         : found.resolved;
  const OpenedInput opened = open_input(input_folder, open_name, found.id);
  if (!opened.file) {
    messages.push_back(message(text::OpenInputError, input, problem_tail(opened.problem)));
    return result;
  }
  result.bytes = static_cast<std::uint64_t>(opened.info.st_size);
  if (has_html_extension(input)) {
    messages.push_back(message(text::HtmlInputRefused));
    return result;
  }
  // Checked on the file opened, so that what is judged is what would be converted.
  if (const TextVerdict verdict = check_text(::fileno(opened.file.get())); !verdict.text) {
    result.status = BatchStatus::NotText;
    result.not_text = verdict.kind;
    return result;
  }
  PagePlaces::Place place = places.place(page, input, found);
  if (place.fd < 0) {
    if (place.problem.empty()) {
      messages.push_back(message(text::OpenOutputError, page, ""));
      messages.push_back(message(text::FatFree));
    } else {
      messages = std::move(place.problem);
    }
    return result;
  }
  const ExistingPage existing = look_at_page(place.fd, place.name);
  switch (existing.kind) {
    case ExistingPage::Kind::Link:
      messages.push_back(message({}, page, text::PageIsLinkTail));
      return result;
    case ExistingPage::Kind::Other:
      messages.push_back(message({}, page, text::PageNotRegularTail));
      return result;
    case ExistingPage::Kind::Regular:
      // Compares file identities, not names, so a page that is a hard link to its input is caught
      // too. This comes before the --update and --force tests, so neither can override it.
      if (id_of(existing.info) == id_of(opened.info)) {
        messages.push_back(message(text::OutputIsInputError, page, text::OutputIsInputTail));
        return result;
      }
      // Both must hold: a newer page made with other options is converted again.
      if (pages.update && is_newer(existing.info, opened.info) &&
          existing.options == pages.digest) {
        result.status = BatchStatus::UpToDate;
        return result;
      }
      [[fallthrough]];
    case ExistingPage::Kind::Unreadable:
      if (!existing.ours && !pages.force) {
        messages.push_back(message({}, page, text::PageNotOursTail));
        return result;
      }
      break;
    case ExistingPage::Kind::Missing: break;
  }
  const std::array<FileMark, 2> marks{{{PageMark, ProgramVersion}, {OptionsMark, pages.digest}}};
  // An existing page keeps its permissions.
  const bool keeps_mode =
      existing.kind != ExistingPage::Kind::Missing && S_ISREG(existing.info.st_mode);
  std::optional<OutputFile> output = OutputFile::create_in(
      place.fd, place.name, page,
      keeps_mode ? std::optional<mode_t>(existing.info.st_mode) : std::nullopt, marks);
  if (!output) {
    messages.push_back(message(text::OpenOutputError, page, ""));
    messages.push_back(message(text::FatFree));
    return result;
  }
  FileResult converted;
  converted.output_name = page;
  convert_into(run, pages.options, opened.file.get(), input, *output, converted);
  // Replaces the list without losing anything, since each earlier message is followed by a return.
  messages = std::move(converted.messages);
  if (converted.status == FileStatus::Converted) {
    result.status = BatchStatus::Converted;
    result.title = std::move(converted.title);
    result.code_page = converted.code_page;
  }
  return result;
}

}  // namespace lumivert
