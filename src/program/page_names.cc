// The names of the batch form's pages.
#include "program/page_names.h"

#include <unordered_map>

#include "common/page_name.h"

namespace lumivert {

// Page names are settled in two stages. name_folder_pages resolves collisions inside one folder by
// counting derived names, so input order has no effect; RunPages::claim resolves them across
// calls, where the first input to ask holds the name. Both fall back on the whole-name form.
std::string whole_name_page(std::string_view input_name) {
  return std::string(input_name).append(".html");
}

std::vector<FolderPage> name_folder_pages(std::vector<std::string> inputs) {
  std::vector<FolderPage> pages;
  pages.reserve(inputs.size());
  std::unordered_map<std::string, int> deriving;  // derived page name -> inputs deriving it
  for (std::string& input : inputs) {
    std::string derived = derive_output_name(input);
    ++deriving[derived];
    pages.push_back(FolderPage{std::move(input), std::move(derived)});
  }
  // Needs the finished counts: "a.b" and "a.c" both derive "a.html", count 2, so they become
  // "a.b.html" and "a.c.html".
  for (FolderPage& page : pages) {
    if (deriving[page.page] > 1) page.page = whole_name_page(page.input);
  }
  // A whole-name page ("a.b" -> "a.b.html") may be the derived name another input keeps
  // ("a.b.txt" -> "a.b.html"): that one keeps it, as it would in a folder of its own.
  for (FolderPage& page : pages) {
    if (page.page == derive_output_name(page.input)) continue;
    const auto kept = deriving.find(page.page);
    // A count above 1 means those derivers moved to their whole names, leaving this one free.
    if (kept != deriving.end() && kept->second == 1) page.page.clear();
  }
  return pages;
}

std::string comparable_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  if (path.starts_with('/')) out.push_back('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // ".." is kept as text, so "a/../b" and "b" stay different keys.
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out.push_back('/');
      out.append(part);
    }
    start = end + 1;
  }
  return out;
}

PageClaim RunPages::claim(std::string_view input, const std::string& page,
                          const std::string& whole) {
  const std::string key = comparable_path(page);
  const std::string asking = comparable_path(input);
  // try_emplace leaves an existing holder untouched, so a later input never displaces an earlier
  // one.
  const auto [held, fresh] = holders_.try_emplace(key, asking);
  if (fresh || held->second == asking) return PageClaim{Claim::Kept, page, {}};
  if (whole == page) return PageClaim{Claim::Clash, page, held->second};
  const auto [whole_held, whole_fresh] = holders_.try_emplace(comparable_path(whole), asking);
  // An input renamed before finds itself here and is given the same whole name again.
  if (!whole_fresh && whole_held->second != asking) {
    return PageClaim{Claim::Clash, whole, whole_held->second};
  }
  return PageClaim{Claim::Renamed, whole, held->second};
}

}  // namespace lumivert
