// Mail mode: every mail file of the current directory, and the mail list page.
#include "program/mail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classic/frame.h"
#include "classic/line_reader.h"
#include "common/escape.h"
#include "common/file.h"
#include "common/mail_start.h"
#include "common/page_name.h"
#include "modern/decode.h"
#include "modern/frame.h"
#include "program/browser.h"
#include "program/convert_file.h"
#include "program/input_file.h"
#include "program/output_file.h"

namespace lumivert {
namespace {

constexpr const char* MailIndexPath = "./mailindex";
constexpr const char* MailListName = "mailindex.html";
constexpr std::string_view MailListTitle = "automatically generated list";

// The names of the current directory's regular files, in ascending byte order. A symbolic link
// is no mail file: in a folder others may write to, it could lead to a private file, which
// would then be published.
std::vector<std::string> list_directory() {
  std::vector<std::string> names;
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.find('\n') != std::string_view::npos) continue;  // the index holds one name a line
    struct stat info {};
    if (::lstat(entry->d_name, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// A mail file's first line, as the line reader delivers it, marks it as a mail. Like the mail
// itself later, it is read only when it is a regular file, not through a link.
bool is_mail_file(const std::string& name) {
  const File file = open_input(AT_FDCWD, name).file;
  if (!file) return false;
  std::string head(LineLimit + 1, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  normalize_line_ends(head);
  LineReader reader{head};
  std::string_view first;
  return read_line(reader, first) && is_mail_start(first);
}

bool read_name(std::FILE* index, std::string& name) {
  name.clear();
  int c;
  while ((c = std::fgetc(index)) != EOF && c != '\n') name.push_back(static_cast<char>(c));
  return c != EOF || !name.empty();
}

// A file is a mail to convert when its first line marks it as one, and neither it nor its page
// is one of the files mail mode writes itself.
bool is_selected(const std::string& name) {
  return name != "mailindex" && derive_output_name(name) != MailListName && is_mail_file(name);
}

// Writes the index of the mail files and returns it open for reading; an empty File when it
// cannot be written (message already given). count receives the number of names written.
File scan_mail_directory(int& count, const Console& console) {
  count = 0;
  const std::vector<std::string> names = list_directory();
  std::optional<OutputFile> index = OutputFile::create(MailIndexPath, LinkUse::Replace);
  if (!index) {
    say(console, text::WriteOutputError, MailIndexPath);
    return File();
  }
  for (const std::string& name : names) {
    if (!is_selected(name)) continue;
    index->write(name);
    index->write("\n");
    ++count;
  }
  if (!close_reporting(*index, console)) return File();
  File reread = open_input(AT_FDCWD, MailIndexPath).file;
  if (!reread) say(console, text::WriteOutputError, MailIndexPath);
  return reread;
}

void write_classic_list(const RunState& state, int code_page, std::FILE* index, std::string& page) {
  build_head(MailListTitle, state.scratch->classic_language, state.settings.date, code_page, page);
  page.append(DefaultBodyLine);
  page.append("<h1>Mail list</h1>\n");
  page.append("\n<ol>");
  std::string name;
  while (read_name(index, name)) {
    // "./" keeps a name such as "javascript:x" a relative address.
    page.append("\n<li><a href=\"./");
    append_percent_encoded(derive_output_name(name), page);
    page.append("\">");
    append_html_escaped(name, page);
    page.append("\n</a>");
  }
  page.append("\n</ol></body></html>");
}

// The modern list page shows names that are no UTF-8 as Windows-1252 would.
void write_modern_list(const RunState& state, const RunOptions& options, std::FILE* index,
                       std::string& page) {
  ModernFrame frame;
  frame.title = MailListTitle;
  const PageOptions& page_options = options.page;
  frame.lang = page_options.lang.empty() ? "en" : std::string_view(page_options.lang);
  frame.date = state.settings.date;
  frame.css = &page_options.css;
  frame.style = !page_options.no_style;
  frame.fragment = page_options.fragment;
  write_modern_start(frame, page);
  page.append("<h1>Mail list</h1>\n<ol>\n");
  std::string name;
  std::string shown;
  while (read_name(index, name)) {
    page.append("<li><a href=\"./");
    append_percent_encoded(derive_output_name(name), page);
    page.append("\">");
    decode_to_utf8(name, "WINDOWS-1252", shown);
    append_html_escaped(shown, page);
    page.append("</a></li>\n");
  }
  page.append("</ol>\n");
  write_modern_end(frame, page);
}

// Writes mailindex.html from the names of the index, declaring code_page. False when it cannot
// be created or written (message already given).
bool write_mail_list(RunState& state, const RunOptions& options, int code_page, std::FILE* index,
                     const Console& console) {
  std::rewind(index);
  std::optional<OutputFile> list = OutputFile::create(MailListName, LinkUse::Replace);
  if (!list) {
    say(console, text::WriteOutputError, MailListName);
    return false;
  }
  std::string& page = state.scratch->page;
  page.clear();
  if (options.page.html5()) {
    write_modern_list(state, options, index, page);
  } else {
    write_classic_list(state, code_page, index, page);
  }
  list->write(page);
  if (!close_reporting(*list, console)) return false;
  state.last_output_name = MailListName;
  state.last_output_is_file = true;
  return true;
}

}  // namespace

int run_mail_mode(RunState& state, const RunOptions& options, Console& console) {
  if (options.has_input && options.input_name.find('/') != std::string::npos) {
    say(console, text::MailDirectoryOnly);
    return 1;
  }
  int count = 0;
  const File index = scan_mail_directory(count, console);
  if (!index) return 0;
  // The list page declares the code page of the last mail page: each mail's own bytes may
  // decide its code page.
  std::optional<int> list_code_page;
  std::string name;
  const FileRun run{state.settings, *state.scratch, &console};
  // An output name takes every mail's page, each in turn.
  const std::optional<std::string> output_name =
      options.has_output ? std::optional<std::string>(options.output_name) : std::nullopt;
  for (int i = 0; i < count; ++i) {
    if (!read_name(index.get(), name)) break;
    const FileResult result = convert_file(run, options.page, name, output_name, Sharing::Shared);
    if (result.status == FileStatus::Failed) return 0;
    if (result.status == FileStatus::Converted) list_code_page = result.code_page;
  }
  const int code_page =
      list_code_page ? *list_code_page : run_code_page(options.page, state.settings);
  if (!write_mail_list(state, options, code_page, index.get(), console)) return 0;
  if (options.start_webexplorer || options.start_netscape) launch_browser(state.last_output_name);
  return 1;
}

}  // namespace lumivert
