// The batch form's index pages.
#include "program/index_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/code_page.h"
#include "common/escape.h"
#include "common/number.h"
#include "modern/decode.h"
#include "modern/frame.h"
#include "program/console.h"
#include "program/output_file.h"
#include "program/output_tree.h"

namespace lumivert {
namespace {

// A page's head lies in its first bytes: a title is at most a line's first 127 characters, or
// --title's text.
constexpr std::size_t HeadLimit = std::size_t{64} << 10;

// The texts of an index page.
constexpr std::string_view IndexOf = "Index of ";
constexpr std::string_view UpTo = "Up to ";
constexpr std::string_view FoldersHeading = "Folders";
constexpr std::string_view PagesHeading = "Pages";

// --- Paths ---

// A folder's path with empty and "." components left out: "out//a/./b/" -> "out/a/b", "" and
// "./" -> ".". ".." is kept as it stands: which folder it leads to is the file system's to say.
std::string normal_folder(std::string_view path) {
  std::string normal = path.starts_with('/') ? "/" : "";
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (!normal.empty() && normal.back() != '/') normal.push_back('/');
    normal.append(part);
  }
  return normal.empty() ? "." : normal;
}

// The folder above a normal folder; nullopt for "." and "/", and for a folder that ends in "..",
// whose parent the path does not tell.
std::optional<std::string> parent_of(const std::string& folder) {
  if (folder == "." || folder == "/") return std::nullopt;
  const std::size_t slash = folder.rfind('/');
  const std::string_view last =
      std::string_view(folder).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last == "..") return std::nullopt;
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

// The last component of a normal folder.
std::string_view last_name(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos || folder == "/") return folder;
  return std::string_view(folder).substr(slash + 1);
}

// folder's path below top ("" for top itself), when folder is top or below it.
std::optional<std::string_view> path_below(const std::string& folder, const std::string& top) {
  if (folder == top) return std::string_view();
  if (top == ".") {
    if (folder.starts_with('/') || folder == ".." || folder.starts_with("../")) return std::nullopt;
    return std::string_view(folder);
  }
  std::string prefix = top;
  if (prefix != "/") prefix.push_back('/');
  if (!folder.starts_with(prefix)) return std::nullopt;
  return std::string_view(folder).substr(prefix.size());
}

std::string file_in(const std::string& folder, std::string_view name) {
  if (folder == ".") return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  return path.append(name);
}

// The name a reader knows a top folder by: the last component of its real path ("." is the
// current folder's name), else of the path as given.
std::string top_name(const std::string& folder) {
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    std::string name(last_name(real));
    std::free(real);
    return name;
  }
  return std::string(last_name(folder));
}

// --- Existing pages ---

// The first bytes of a regular file, name in folder (or AT_FDCWD), not following a symbolic link
// at its name; nullopt when there is no such file.
std::optional<std::string> read_start(int folder, const std::string& name) {
  const int fd =
      ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.emplace(HeadLimit, '\0');
    std::size_t size = 0;
    while (size < HeadLimit) {
      const ssize_t got = ::read(fd, text->data() + size, HeadLimit - size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      size += static_cast<std::size_t>(got);
    }
    text->resize(size);
  }
  ::close(fd);
  return text;
}

// The head of a page's first bytes: up to "</head>" in either case.
std::string_view head_of(std::string_view page) {
  const std::size_t modern = page.find("</head>");
  const std::size_t classic = page.find("</HEAD>");
  return page.substr(0, std::min(modern, classic));
}

// Text escaped by append_html_escaped, as it was.
std::string unescaped(std::string_view text) {
  constexpr std::pair<std::string_view, char> Entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : Entities) {
      if (text.substr(i).starts_with(entity)) {
        out.push_back(character);
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

// The text between open and close in head; nullopt without both.
std::optional<std::string_view> between(std::string_view head, std::string_view open,
                                        std::string_view close) {
  const std::size_t start = head.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = head.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  return head.substr(start + open.size(), end - start - open.size());
}

// --- Writing ---

struct FolderView {
  std::string heading;  // "Index of site/a"
  std::string parent;   // the parent's name as shown; empty: the folder is a top one
  std::vector<std::string_view> folders;
  std::vector<IndexEntry>* pages = nullptr;
};

void append_text(std::string_view text, std::string& out) {
  append_html_escaped(valid_utf8(text), out);
}

// "./" before the name, so that no name ("javascript:x", "a:b") reads as an address's scheme.
void append_address(std::string_view name, std::string_view after, std::string& out) {
  out.append("./");
  append_percent_encoded(name, out);
  out.append(after);
}

std::string index_page(const FolderView& view, const PageOptions& options, const Date& date) {
  ModernFrame frame;
  frame.title = view.heading;
  frame.lang = options.lang;
  frame.date = date;
  frame.css = &options.css;
  frame.style = !options.no_style;
  std::string page;
  write_modern_start(frame, page);
  if (!view.parent.empty()) {
    page.append("<nav><a href=\"../index.html\">");
    append_text(std::string(UpTo).append(view.parent), page);
    page.append("</a></nav>\n");
  }
  page.append("<h1>");
  append_text(view.heading, page);
  page.append("</h1>\n");
  if (!view.folders.empty()) {
    page.append("<h2>").append(FoldersHeading).append("</h2>\n<ul>\n");
    for (const std::string_view folder : view.folders) {
      page.append("<li><a href=\"");
      append_address(folder, "/index.html", page);
      page.append("\">");
      append_text(folder, page);
      page.append("/</a></li>\n");
    }
    page.append("</ul>\n");
  }
  if (!view.pages->empty()) {
    page.append("<h2>").append(PagesHeading).append("</h2>\n<table>\n");
    page.append("<thead><tr><th>Page</th><th>Title</th><th>Size</th></tr></thead>\n<tbody>\n");
    for (const IndexEntry& entry : *view.pages) {
      page.append("<tr><td><a href=\"");
      append_address(entry.name, "", page);
      page.append("\">");
      append_text(entry.name, page);
      page.append("</a></td><td>");
      append_html_escaped(entry.title, page);
      page.append("</td><td><data value=\"");
      append_number(entry.size, page);
      page.append("\">");
      page.append(readable_size(entry.size));
      page.append("</data></td></tr>\n");
    }
    page.append("</tbody>\n</table>\n");
  }
  write_modern_end(frame, page);
  return page;
}

// Puts an index page in place in folder, the open folder named path's, unless what lies at its
// name is not lumivert's: a link, a FIFO or another's file is left alone.
std::optional<IndexFailure> put_index(const FolderOpener::Entered& folder, const std::string& path,
                                      std::string_view page) {
  IndexFailure failure{path, {}};
  if (folder.fd < 0) {
    if (!folder.link.empty()) {
      failure.messages.push_back(message({}, folder.link, text::FolderIsLinkTail));
    } else {
      failure.messages.push_back(message(text::OpenOutputError, path));
      failure.messages.push_back(message(text::FatFree));
    }
    return failure;
  }
  // Only nothing, or an index page of an earlier run (its generator line in its head), is
  // replaced; a link, a folder or another's page stays.
  const std::string name(IndexPageName);
  const ExistingPage existing = look_at_page(folder.fd, name);
  if (existing.kind != ExistingPage::Kind::Missing) {
    const std::optional<std::string> start =
        existing.kind == ExistingPage::Kind::Regular ? read_start(folder.fd, name) : std::nullopt;
    const std::string_view head = start ? head_of(*start) : std::string_view();
    if (head.find(ModernGeneratorStart) == std::string_view::npos &&
        head.find(ClassicGeneratorLine) == std::string_view::npos) {
      failure.messages.push_back(message(text::ForeignIndex));
      return failure;
    }
  }
  const std::array<FileMark, 1> marks{{{PageMark, ProgramVersion}}};
  const bool keeps_mode =
      existing.kind == ExistingPage::Kind::Regular && S_ISREG(existing.info.st_mode);
  std::optional<OutputFile> output = OutputFile::create_in(
      folder.fd, name, path,
      keeps_mode ? std::optional<mode_t>(existing.info.st_mode) : std::nullopt, marks);
  if (!output) {
    failure.messages.push_back(message(text::OpenOutputError, path));
    failure.messages.push_back(message(text::FatFree));
    return failure;
  }
  output->write(page);
  if (!output->close()) {
    failure.messages.push_back(message(text::WriteOutputError, path));
    return failure;
  }
  return std::nullopt;
}

}  // namespace

void IndexPages::add(std::string_view root, std::string_view page, std::string title) {
  const std::size_t slash = page.rfind('/');
  const std::string folder =
      normal_folder(slash == std::string_view::npos ? std::string_view() : page.substr(0, slash));
  const std::string top = normal_folder(root);
  IndexEntry entry{std::string(page.substr(slash == std::string_view::npos ? 0 : slash + 1)),
                   std::move(title), 0};
  struct stat info {};
  if (::stat(std::string(page).c_str(), &info) == 0) {
    entry.size = static_cast<std::uint64_t>(info.st_size);
  }
  const std::lock_guard lock(mutex_);
  folders_[folder].push_back(std::move(entry));
  // Every folder from the page's up to the root gets an index, so that the root's reaches it.
  if (!path_below(folder, top)) return;
  for (std::optional<std::string> above = parent_of(folder); above && path_below(*above, top);
       above = parent_of(*above)) {
    folders_[*above];
    if (*above == top) break;
  }
}

FolderOpener::FolderOpener(int root, const std::string& root_name) {
  if (root < 0) return;
  tree_.emplace(root, file_in(normal_folder(root_name), ""));
  root_ = normal_folder(root_name);
}

FolderOpener::Entered FolderOpener::enter(const std::string& folder) {
  if (tree_) {
    const std::optional<std::string_view> below = path_below(folder, root_);
    if (!below) return {};
    PageFolder entered = tree_->enter(*below);
    return {entered.fd, std::move(entered.link)};
  }
  beside_ = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (beside_) return {beside_.get(), {}};
  struct stat info {};
  const bool link = ::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  return {-1, link ? folder : std::string()};
}

std::vector<IndexFailure> IndexPages::write(const PageOptions& options, const Date& date,
                                            FolderOpener& folders) {
  const std::lock_guard lock(mutex_);
  // Each folder's sub-folders, by name: those of the folders to index whose parent it is.
  std::map<std::string, std::vector<std::string_view>> children;
  for (const auto& [folder, pages] : folders_) {
    const std::optional<std::string> parent = parent_of(folder);
    if (parent && folders_.contains(*parent)) children[*parent].push_back(last_name(folder));
  }
  std::vector<IndexFailure> failures;
  for (auto& [folder, pages] : folders_) {
    // A folder is shown by the name of the highest folder above it that has an index too, and
    // its path below that one.
    std::string top = folder;
    for (std::optional<std::string> parent = parent_of(top); parent && folders_.contains(*parent);
         parent = parent_of(top)) {
      top = *parent;
    }
    const auto shown = [&top, top_shown = top_name(top)](const std::string& path) {
      const std::string_view below = path_below(path, top).value_or(path);
      std::string name = top_shown;
      if (!below.empty()) {
        if (name != "/") name.push_back('/');
        name.append(below);
      }
      return name;
    };
    std::sort(pages.begin(), pages.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.name < b.name; });
    // Two inputs that gave the same page name gave one page.
    pages.erase(
        std::unique(pages.begin(), pages.end(),
                    [](const IndexEntry& a, const IndexEntry& b) { return a.name == b.name; }),
        pages.end());
    FolderView view;
    view.heading = std::string(IndexOf).append(shown(folder));
    if (folder != top) view.parent = shown(*parent_of(folder));
    view.folders = std::move(children[folder]);
    std::sort(view.folders.begin(), view.folders.end());
    view.pages = &pages;
    const std::string path = file_in(folder, IndexPageName);
    if (std::optional<IndexFailure> failure =
            put_index(folders.enter(folder), path, index_page(view, options, date))) {
      failures.push_back(std::move(*failure));
    }
  }
  return failures;
}

std::string title_in_utf8(std::string_view title, int code_page) {
  if (code_page == 1208) return valid_utf8(title);
  const std::string_view declared = declared_charset(code_page);
  const std::string charset = declared.empty() ? "CP850" : std::string(declared);
  std::string decoded;
  if (!decode_to_utf8(title, charset.c_str(), decoded)) return valid_utf8(title);
  return decoded;
}

std::string title_of_page(const std::string& path) {
  const std::optional<std::string> start = read_start(AT_FDCWD, path);
  if (!start) return {};
  const std::string_view head = head_of(*start);
  if (const auto modern = between(head, "<title>", "</title>")) {
    return valid_utf8(unescaped(*modern));
  }
  const auto classic = between(head, "<TITLE>\n", "\n</TITLE>");
  if (!classic) return {};
  // The character set the page declares; a page of code page 850 declares none.
  const std::optional<std::string_view> charset = between(head, "charset=", "\"");
  const int code_page = charset ? code_page_from_charset(*charset).value_or(1252) : 850;
  return title_in_utf8(unescaped(*classic), code_page);
}

std::string readable_size(std::uint64_t bytes) {
  constexpr std::string_view Units[] = {"KiB", "MiB", "GiB", "TiB"};
  std::string text;
  if (bytes < 1024) {
    append_number(bytes, text);
    text.append(bytes == 1 ? " byte" : " bytes");
    return text;
  }
  std::uint64_t unit = 1024;
  std::size_t index = 0;
  while (index + 1 < std::size(Units) && bytes >= unit * 1024) {
    unit *= 1024;
    ++index;
  }
  if (bytes < 10 * unit) {
    // One decimal, rounded to the nearest tenth: 1536 bytes are "1.5 KiB".
    const std::uint64_t tenths = (bytes * 10 + unit / 2) / unit;
    append_number(tenths / 10, text);
    text.push_back('.');
    append_number(tenths % 10, text);
  } else {
    append_number((bytes + unit / 2) / unit, text);
  }
  text.push_back(' ');
  text.append(Units[index]);
  return text;
}

}  // namespace lumivert
