// Link recognition: web, mail, telnet and ftp addresses, page and image names.
#include "html/links.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "html/image_probe.h"

namespace lumivert {
namespace {

// --- The link table ---

// Where a rule's text must sit in a token, judged by its first occurrence only.
enum class LinkRuleKind : std::int32_t {
  Prefix = 1,   // begins the token, and something follows it
  Suffix = 0,   // ends the token and does not begin it
  AtSign = -1,  // inside the token: neither at its start nor at its end
};

// What an accepted token becomes.
enum class LinkTreatment {
  Anchor,
  Image,
  PageAnchor,  // an anchor whose address is the token itself, refused for script addresses
};

struct LinkRule {
  std::string_view text;  // lower case, at most 11 characters
  LinkRuleKind kind;
  std::int32_t length;  // characters of text: from an occurrence to the character after it
  LinkTreatment treatment;
  std::string_view address_prefix;  // written in front of the token in the anchor's address
};

// Tried in this order; the first rule that accepts a token decides what it becomes. The order
// is part of the output: "http://example.com/logo.gif" is an address, not an image, and
// "ftp.example.com/logo.gif" is an image.
constexpr std::array<LinkRule, 21> LinkRules = {{
    {"http:", LinkRuleKind::Prefix, 5, LinkTreatment::Anchor, ""},
    {"ftp:", LinkRuleKind::Prefix, 4, LinkTreatment::Anchor, ""},
    {"mailto:", LinkRuleKind::Prefix, 7, LinkTreatment::Anchor, ""},
    {"telnet:", LinkRuleKind::Prefix, 7, LinkTreatment::Anchor, ""},
    {"gopher:", LinkRuleKind::Prefix, 7, LinkTreatment::Anchor, ""},
    {"@", LinkRuleKind::AtSign, 1, LinkTreatment::Anchor, "mailto:"},
    {"www.", LinkRuleKind::Prefix, 4, LinkTreatment::Anchor, "http://"},
    {"archie.", LinkRuleKind::Prefix, 7, LinkTreatment::Anchor, "telnet:"},
    {".mil", LinkRuleKind::Suffix, 4, LinkTreatment::Anchor, "telnet:"},
    {".gif", LinkRuleKind::Suffix, 4, LinkTreatment::Image, ""},
    {".jpg", LinkRuleKind::Suffix, 4, LinkTreatment::Image, ""},
    {".png", LinkRuleKind::Suffix, 4, LinkTreatment::Image, ""},
    {"ftp.", LinkRuleKind::Prefix, 4, LinkTreatment::Anchor, "ftp://"},
    {".net", LinkRuleKind::Suffix, 4, LinkTreatment::Anchor, "ftp://"},
    {".gov", LinkRuleKind::Suffix, 4, LinkTreatment::Anchor, "ftp://"},
    {".org", LinkRuleKind::Suffix, 4, LinkTreatment::Anchor, "ftp://"},
    {".com", LinkRuleKind::Suffix, 4, LinkTreatment::Anchor, "ftp://"},
    {".edu", LinkRuleKind::Suffix, 4, LinkTreatment::Anchor, "ftp://"},
    {".htm", LinkRuleKind::Suffix, 4, LinkTreatment::PageAnchor, ""},
    {".html", LinkRuleKind::Suffix, 5, LinkTreatment::PageAnchor, ""},
    {".shtml", LinkRuleKind::Suffix, 6, LinkTreatment::PageAnchor, ""},
}};

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The searches below rely on these: a rule text fits its field and is lower case, and a text
// searched for inside a token begins with a byte that has no other case.
constexpr bool link_rules_are_sound() {
  for (const LinkRule& rule : LinkRules) {
    if (rule.text.empty() || rule.text.size() > 11) return false;
    if (rule.length != static_cast<std::int32_t>(rule.text.size())) return false;
    for (const char c : rule.text) {
      if (lower_ascii(c) != c) return false;
    }
    if (rule.kind != LinkRuleKind::Prefix && is_ascii_letter(rule.text.front())) return false;
  }
  return true;
}
static_assert(link_rules_are_sound());

// Addresses that would run script in the reader's browser rather than lead anywhere.
constexpr std::array<std::string_view, 3> ScriptSchemes = {"javascript:", "vbscript:", "data:"};

// --- Bytes ---

// Tokens are separated by these; ".", ":", "/", "@", ">", "=", "'", "#" and "\\" are not among
// them, so an entity reference such as "&lt;" splits off at its "&" and ";".
constexpr std::string_view Delimiters = " \t,!;()<?\r\n\"&";
static_assert(Delimiters.size() == 13);

// One class per byte: a delimiter, one of the three characters some rule needs, or anything
// else. A token without a rule byte cannot be accepted and is copied without a look.
constexpr std::uint8_t PlainByte = 0;
constexpr std::uint8_t RuleByte = 1;
constexpr std::uint8_t DelimiterByte = 2;

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : Delimiters) classes[static_cast<unsigned char>(c)] = DelimiterByte;
  for (const char c : std::string_view(".:@")) classes[static_cast<unsigned char>(c)] = RuleByte;
  return classes;
}
constexpr std::array<std::uint8_t, 256> ByteClasses = make_byte_classes();

constexpr std::uint8_t byte_class(char c) {
  return ByteClasses[static_cast<unsigned char>(c)];
}

// A delimiter run between two tokens keeps at most this many characters: the one that ends the
// first token and 80 more.
constexpr std::size_t MaxDelimiterRun = 81;

std::size_t skip_delimiters(std::string_view line, std::size_t i) {
  while (i < line.size() && byte_class(line[i]) == DelimiterByte) ++i;
  return i;
}

// --- Matching ---

// True when token begins with lower_text, ignoring the case of ASCII letters in token.
bool starts_with_text(std::string_view token, std::string_view lower_text) {
  if (token.size() < lower_text.size()) return false;
  for (std::size_t k = 0; k < lower_text.size(); ++k) {
    if (lower_ascii(token[k]) != lower_text[k]) return false;
  }
  return true;
}

// Index of the first occurrence of lower_text in token, ignoring case, or npos. The text's first
// byte has no other case, so candidates are found with memchr.
std::size_t find_text(std::string_view token, std::string_view lower_text) {
  const char* const begin = token.data();
  const char* const last = begin + token.size();
  const char* p = begin;
  while (static_cast<std::size_t>(last - p) >= lower_text.size()) {
    const void* hit = std::memchr(p, lower_text.front(), static_cast<std::size_t>(last - p));
    if (hit == nullptr) return std::string_view::npos;
    p = static_cast<const char*>(hit);
    const std::size_t pos = static_cast<std::size_t>(p - begin);
    if (starts_with_text(token.substr(pos), lower_text)) return pos;
    ++p;
  }
  return std::string_view::npos;
}

// The kind tests on the first occurrence. A prefix needs no search, as an occurrence at 0 is the
// first; a suffix is searched for only in a token that ends with it.
bool accepts(const LinkRule& rule, std::string_view token) {
  const std::size_t n = token.size();
  const std::size_t length = rule.text.size();
  switch (rule.kind) {
    case LinkRuleKind::Prefix:
      return n > length && starts_with_text(token, rule.text);
    case LinkRuleKind::Suffix:
      return n > length && starts_with_text(token.substr(n - length), rule.text) &&
             find_text(token, rule.text) == n - length;
    case LinkRuleKind::AtSign: {
      const std::size_t pos = find_text(token, rule.text);
      return pos != std::string_view::npos && pos > 0 && pos + length < n;
    }
  }
  return false;
}

// A browser drops leading control characters and spaces from an address before it reads the
// scheme, so they are skipped here too.
bool is_script_address(std::string_view token) {
  std::size_t start = 0;
  while (start < token.size() && static_cast<unsigned char>(token[start]) <= 0x20) ++start;
  token.remove_prefix(start);
  for (const std::string_view scheme : ScriptSchemes) {
    if (starts_with_text(token, scheme)) return true;
  }
  return false;
}

// The rule that decides what token becomes, or nullptr when it stays text.
const LinkRule* accepting_rule(std::string_view token) {
  for (const LinkRule& rule : LinkRules) {
    if (!accepts(rule, token)) continue;
    if (rule.treatment == LinkTreatment::PageAnchor && is_script_address(token)) return nullptr;
    return &rule;
  }
  return nullptr;
}

// --- Writing ---

void append_number(std::uint16_t value, std::string& out) {
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

// "<A HREF=\"" and the address up to the closing ">". A final "." is not part of an address:
// "see www.example.com." -> the address ends at "com".
void append_anchor_head(const LinkRule& rule, std::string_view token, std::string& out) {
  std::string_view address = token;
  if (address.back() == '.') address.remove_suffix(1);
  out.append("<A HREF=\"");
  out.append(rule.address_prefix);
  out.append(address);
  out.append("\">");
}

// The link text is the token with its final "." shown as a space.
void append_anchor(const LinkRule& rule, std::string_view token, std::string& out) {
  append_anchor_head(rule, token, out);
  if (token.back() == '.') {
    out.append(token.substr(0, token.size() - 1));
    out.push_back(' ');
  } else {
    out.append(token);
  }
  out.append("</A>");
}

// The token names the image file as written, resolved against the current directory.
void append_image(std::string_view token, std::string& path, std::string& out) {
  path.assign(token);
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  const ImageKind kind = probe_image_size(path, width, height);
  out.append("<IMG src=\"");
  out.append(token);
  out.push_back('"');
  if (kind == ImageKind::Gif || kind == ImageKind::Jpeg) {
    out.append(" WIDTH=");
    append_number(width, out);
    out.append(" HEIGHT=");
    append_number(height, out);
  }
  out.append(" BORDER=0 ALT=\"");
  out.append(token);
  out.append("\">");
}

// The first address of a line in smart mode takes the rest of the line, whole and unshortened,
// as its link text; the token itself is not shown. A final "\n" moves behind "</A>", which
// always ends the line, even one that had no "\n". A trailing period leaves the address and, as
// the text starts after the token, is gone:
//   "www.x.org.\n" -> "<A HREF=\"http://www.x.org\"></A>\n"
void append_smart_anchor(const LinkRule& rule, std::string_view token, std::string_view rest,
                         std::string& out) {
  append_anchor_head(rule, token, out);
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  out.append(rest);
  out.append("</A>\n");
}

// A line with neither "." nor ":" cannot hold an address: it passes unchanged, long delimiter
// runs included.
bool may_hold_link(std::string_view line) {
  return std::memchr(line.data(), '.', line.size()) != nullptr ||
         std::memchr(line.data(), ':', line.size()) != nullptr;
}

}  // namespace

void link_line(std::string_view line, bool smart_anchors, std::string& out) {
  if (line.empty() || !may_hold_link(line)) {
    out.append(line);
    return;
  }
  const std::size_t n = line.size();
  std::string path;        // the name of an image file, NUL-terminated for the probe
  std::size_t copied = 0;  // line[copied, i) is still to be written unchanged
  std::size_t i = skip_delimiters(line, 0);
  while (i < n) {
    const std::size_t start = i;
    std::uint8_t seen = PlainByte;
    while (i < n) {
      const std::uint8_t c = byte_class(line[i]);
      if (c == DelimiterByte) break;
      seen |= c;
      ++i;
    }
    if (seen == RuleByte) {
      const std::string_view token = line.substr(start, i - start);
      if (const LinkRule* rule = accepting_rule(token)) {
        out.append(line.substr(copied, start - copied));
        if (rule->treatment == LinkTreatment::Image) {
          append_image(token, path, out);
        } else if (smart_anchors) {
          append_smart_anchor(*rule, token, line.substr(i), out);
          return;
        } else {
          append_anchor(*rule, token, out);
        }
        copied = i;
      }
    }
    // Only a run followed by another token is shortened; the run after the last token stays.
    const std::size_t next = skip_delimiters(line, i);
    if (next < n && next - i > MaxDelimiterRun) {
      out.append(line.substr(copied, i + MaxDelimiterRun - copied));
      copied = next;
    }
    i = next;
  }
  out.append(line.substr(copied));
}

}  // namespace lumivert
