// Fuzzing the modern page's link recognizer on arbitrary bytes. Image names are looked up in a
// folder that does not exist, so no image is ever found and the page holds only text and links.
// Checked: the page's text, tags removed and entities decoded, is the input exactly; links are
// whole and do not nest; every href is an allowed address that a URL checker accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_check.h"
#include "modern/autolink.h"

namespace {

using lumivert::fuzzing::require;

constexpr std::string_view NoFolder = "/lumivert-fuzz-no-such-folder/";

bool starts_with_lower(std::string_view text, std::string_view lower_text) {
  if (text.size() < lower_text.size()) return false;
  for (std::size_t k = 0; k < lower_text.size(); ++k) {
    const char c = text[k];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower_text[k]) {
      return false;
    }
  }
  return true;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An href as written in the page: "&" only as "&amp;", percent signs only before two hex
// digits, at most one "#", none of the bytes a URL may not hold, and an allowed beginning.
void check_href(std::string_view href) {
  require(!href.empty(), "an href is not empty");
  const bool absolute = starts_with_lower(href, "http://") || starts_with_lower(href, "https://") ||
                        starts_with_lower(href, "ftp://") || starts_with_lower(href, "mailto:");
  require(absolute || href.find(':') == std::string_view::npos,
          "an href is http, https, ftp, mailto or a relative name without ':'");
  require(absolute || href.front() != '/', "a relative name does not begin with '/'");
  std::size_t hashes = 0;
  for (std::size_t k = 0; k < href.size(); ++k) {
    const char c = href[k];
    const auto byte = static_cast<unsigned char>(c);
    require(byte > 0x20 && byte != 0x7F, "no space or control in an href");
    require(std::string_view("\"<>\\^`{|}[]").find(c) == std::string_view::npos,
            "no byte a URL may not hold in an href");
    if (c == '&') require(href.substr(k).starts_with("&amp;"), "'&' in an href only as &amp;");
    if (c == '%') {
      require(k + 2 < href.size() && is_hex(href[k + 1]) && is_hex(href[k + 2]),
              "'%' in an href begins a percent-encoded byte");
    }
    if (c == '#') ++hashes;
  }
  require(hashes <= 1, "at most one '#' in an href");
}

// The page's text with tags removed and entities decoded; checks the tags on the way.
std::string page_text(std::string_view page) {
  constexpr std::string_view LinkStart = "<a href=\"";
  constexpr std::string_view LinkEnd = "</a>";
  std::string text;
  bool in_link = false;
  std::size_t link_text_start = 0;
  std::size_t k = 0;
  while (k < page.size()) {
    const std::string_view rest = page.substr(k);
    if (rest.starts_with(LinkStart)) {
      require(!in_link, "links do not nest");
      const std::size_t value = k + LinkStart.size();
      const std::size_t quote = page.find('"', value);
      require(quote != std::string_view::npos && quote + 1 < page.size() && page[quote + 1] == '>',
              "an href's value ends with '\">'");
      check_href(page.substr(value, quote - value));
      in_link = true;
      link_text_start = text.size();
      k = quote + 2;
    } else if (rest.starts_with(LinkEnd)) {
      require(in_link, "every </a> closes a link");
      require(text.size() > link_text_start, "a link has text");
      in_link = false;
      k += LinkEnd.size();
    } else if (rest.front() == '&') {
      bool decoded = false;
      for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&amp;", '&'},
                                      {"&lt;", '<'},
                                      {"&gt;", '>'},
                                      {"&quot;", '"'}}) {
        if (!rest.starts_with(entity)) continue;
        text.push_back(c);
        k += entity.size();
        decoded = true;
        break;
      }
      require(decoded, "every '&' of the page begins &amp;, &lt;, &gt; or &quot;");
    } else {
      require(rest.front() != '<' && rest.front() != '>', "no other tag, no bare '<' or '>'");
      text.push_back(rest.front());
      ++k;
    }
  }
  require(!in_link, "every link is closed");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The recognizer appends to what the caller's buffer holds already and leaves that alone.
  constexpr std::string_view Before = "kept<";
  std::string out(Before);
  lumivert::ModernImageSizes sizes;
  const lumivert::FileFolder here;
  lumivert::ImageLookup images{NoFolder, sizes, here};
  lumivert::append_linked_text(input, images, out);
  require(out.starts_with(Before), "the text already in the buffer stays");
  const std::string_view page = std::string_view(out).substr(Before.size());

  require(page_text(page) == input, "nothing of the text is lost and nothing added");

  std::string again;
  lumivert::ModernImageSizes fresh;
  lumivert::ImageLookup fresh_images{NoFolder, fresh, here};
  lumivert::append_linked_text(input, fresh_images, again);
  require(again == page, "the same text gives the same page");
  return 0;
}
