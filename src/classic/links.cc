// Link recognition: web, mail, telnet and ftp addresses, page and image names.
#include "classic/links.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/byte_scan.h"
#include "common/image_probe.h"
#include "common/number.h"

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
  LinkTreatment treatment;
  std::string_view address_prefix;  // written in front of the token in the anchor's address
};

// Tried in this order; the first rule that accepts a token decides what it becomes. The order
// is part of the output: "http://example.com/logo.gif" is an address, not an image, and
// "ftp.example.com/logo.gif" is an image.
constexpr std::array<LinkRule, 22> LinkRules = {{
    {"http:", LinkRuleKind::Prefix, LinkTreatment::Anchor, ""},
    {"https:", LinkRuleKind::Prefix, LinkTreatment::Anchor, ""},
    {"ftp:", LinkRuleKind::Prefix, LinkTreatment::Anchor, ""},
    {"mailto:", LinkRuleKind::Prefix, LinkTreatment::Anchor, ""},
    {"telnet:", LinkRuleKind::Prefix, LinkTreatment::Anchor, ""},
    {"gopher:", LinkRuleKind::Prefix, LinkTreatment::Anchor, ""},
    {"@", LinkRuleKind::AtSign, LinkTreatment::Anchor, "mailto:"},
    {"www.", LinkRuleKind::Prefix, LinkTreatment::Anchor, "http://"},
    {"archie.", LinkRuleKind::Prefix, LinkTreatment::Anchor, "telnet:"},
    {".mil", LinkRuleKind::Suffix, LinkTreatment::Anchor, "telnet:"},
    {".gif", LinkRuleKind::Suffix, LinkTreatment::Image, ""},
    {".jpg", LinkRuleKind::Suffix, LinkTreatment::Image, ""},
    {".png", LinkRuleKind::Suffix, LinkTreatment::Image, ""},
    {"ftp.", LinkRuleKind::Prefix, LinkTreatment::Anchor, "ftp://"},
    {".net", LinkRuleKind::Suffix, LinkTreatment::Anchor, "ftp://"},
    {".gov", LinkRuleKind::Suffix, LinkTreatment::Anchor, "ftp://"},
    {".org", LinkRuleKind::Suffix, LinkTreatment::Anchor, "ftp://"},
    {".com", LinkRuleKind::Suffix, LinkTreatment::Anchor, "ftp://"},
    {".edu", LinkRuleKind::Suffix, LinkTreatment::Anchor, "ftp://"},
    {".htm", LinkRuleKind::Suffix, LinkTreatment::PageAnchor, ""},
    {".html", LinkRuleKind::Suffix, LinkTreatment::PageAnchor, ""},
    {".shtml", LinkRuleKind::Suffix, LinkTreatment::PageAnchor, ""},
}};

// The searches below rely on these: a rule text fits its field and is lower case, a text
// searched for inside a token begins with a byte that has no other case, every text holds one
// of the rule bytes ".", ":" and "@", so a token without any of them stays text, and the only
// text of an AtSign row is "@", whose first occurrence is noted while a token is read.
constexpr bool link_rules_are_sound() {
  for (const LinkRule& rule : LinkRules) {
    if (rule.text.empty() || rule.text.size() > 11) return false;
    for (const char c : rule.text) {
      if (lower_ascii(c) != c) return false;
    }
    if (rule.kind != LinkRuleKind::Prefix && is_letter(rule.text.front())) return false;
    if (rule.text.find_first_of(".:@") == std::string_view::npos) return false;
    if (rule.kind == LinkRuleKind::AtSign && rule.text != "@") return false;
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

// One class per byte: a delimiter, one of the rule bytes ".", ":" and "@", or anything else.
enum class ByteClass : std::uint8_t { Plain, Rule, Delimiter };

constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (const char c : Delimiters) classes[static_cast<unsigned char>(c)] = ByteClass::Delimiter;
  for (const char c : std::string_view(".:@")) {
    classes[static_cast<unsigned char>(c)] = ByteClass::Rule;
  }
  return classes;
}
constexpr std::array<ByteClass, 256> ByteClasses = make_byte_classes();

constexpr bool is_delimiter(char c) {
  return ByteClasses[static_cast<unsigned char>(c)] == ByteClass::Delimiter;
}

constexpr bool is_rule_byte(char c) {
  return ByteClasses[static_cast<unsigned char>(c)] == ByteClass::Rule;
}

// A delimiter run between two tokens keeps at most this many characters: the one that ends the
// first token and 80 more. Past them only "<" and "&" stay, as each begins a tag or an entity
// of the page: "x.y" and 90 spaces before "</H1>" keep 81 spaces and the "<".
constexpr std::size_t MaxDelimiterRun = 81;

std::size_t skip_delimiters(std::string_view line, std::size_t i) {
  while (i < line.size() && is_delimiter(line[i])) ++i;
  return i;
}

// --- Matching ---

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
    if (starts_with_lower(token.substr(pos), lower_text)) return pos;
    ++p;
  }
  return std::string_view::npos;
}

// A token and where its first "@" lies (npos: it holds none).
struct Token {
  std::string_view text;
  std::size_t at_sign;
};

// The kind tests on the first occurrence. A prefix needs no search, as an occurrence at 0 is the
// first; a suffix is searched for only in a token that ends with it.
bool accepts(const LinkRule& rule, const Token& candidate) {
  const std::string_view token = candidate.text;
  const std::size_t n = token.size();
  const std::size_t length = rule.text.size();
  switch (rule.kind) {
    case LinkRuleKind::Prefix: return n > length && starts_with_lower(token, rule.text);
    case LinkRuleKind::Suffix:
      return n > length && starts_with_lower(token.substr(n - length), rule.text) &&
             find_text(token, rule.text) == n - length;
    case LinkRuleKind::AtSign: {
      const std::size_t pos = candidate.at_sign;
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
    if (starts_with_lower(token, scheme)) return true;
  }
  return false;
}

// A set of rows, bit k for LinkRules[k].
using RuleSet = std::uint32_t;
static_assert(LinkRules.size() <= 32);

// For every byte, the Prefix rows (first) or Suffix rows (last) whose text begins or ends with
// it in either case. A token can only be accepted by a Prefix row for its first byte, a Suffix
// row for its last byte, or an "@" row when it holds an "@", so no other row is tried: nearly
// every token that only ends a sentence, such as "software.", is passed over at once.
constexpr std::array<RuleSet, 256> make_rule_sets(bool first) {
  std::array<RuleSet, 256> sets{};
  for (std::size_t k = 0; k < LinkRules.size(); ++k) {
    const LinkRule& rule = LinkRules[k];
    if (rule.kind != (first ? LinkRuleKind::Prefix : LinkRuleKind::Suffix)) continue;
    const char c = first ? rule.text.front() : rule.text.back();
    const RuleSet bit = RuleSet{1} << k;
    sets[static_cast<unsigned char>(c)] |= bit;
    if (c >= 'a' && c <= 'z') sets[static_cast<unsigned char>(c - 'a' + 'A')] |= bit;
  }
  return sets;
}
constexpr std::array<RuleSet, 256> RulesByFirstByte = make_rule_sets(true);
constexpr std::array<RuleSet, 256> RulesByLastByte = make_rule_sets(false);

constexpr RuleSet make_at_sign_rules() {
  RuleSet set = 0;
  for (std::size_t k = 0; k < LinkRules.size(); ++k) {
    if (LinkRules[k].kind == LinkRuleKind::AtSign) set |= RuleSet{1} << k;
  }
  return set;
}
constexpr RuleSet AtSignRules = make_at_sign_rules();

// The rule that decides what token becomes, or nullptr when it stays text. The candidates are
// tried in table order.
const LinkRule* accepting_rule(const Token& token, RuleSet candidates) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const LinkRule& rule = LinkRules[static_cast<std::size_t>(std::countr_zero(candidates))];
    if (!accepts(rule, token)) continue;
    if (rule.treatment == LinkTreatment::PageAnchor && is_script_address(token.text)) {
      return nullptr;
    }
    return &rule;
  }
  return nullptr;
}

// --- Writing ---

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
void append_image(std::string_view token, ImageSizes& images, const FileFolder& folder,
                  std::string& path, std::string& out) {
  path.assign(token);
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  const ImageKind kind = lookup_image_size(images, folder, path, width, height);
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

// --- Scanning a line ---

// The index of the first rule byte at or after from, or the line's size. Sixteen bytes are
// looked at a time; the last block of a line may overlap the one before it, whose bytes hold
// no rule byte.
std::size_t find_rule_byte(std::string_view line, std::size_t from) {
  const std::size_t n = line.size();
  if (n - from < BlockSize) {
    while (from < n && !is_rule_byte(line[from])) ++from;
    return from;
  }
  for (std::size_t k = from;; k += BlockSize) {
    const std::size_t pos = std::min(k, n - BlockSize);
    const auto block = load_block<ByteBlock>(line.data() + pos);
    const std::size_t hit = first_marked((block == '.') | (block == ':') | (block == '@'));
    if (hit < BlockSize) return pos + hit;
    if (pos + BlockSize == n) return n;
  }
}

// A token's first rule byte lies this many bytes after its start at most when it begins with
// the text of a Prefix row: the bytes before a text's first rule byte are letters.
constexpr std::size_t make_prefix_reach() {
  std::size_t reach = 0;
  for (const LinkRule& rule : LinkRules) {
    if (rule.kind != LinkRuleKind::Prefix) continue;
    reach = std::max(reach, rule.text.find_first_of(".:@"));
  }
  return reach;
}
constexpr std::size_t PrefixReach = make_prefix_reach();

// A delimiter run between two tokens that is longer than MaxDelimiterRun; start == end == the
// line's size when there is none.
struct LongRun {
  std::size_t start;
  std::size_t end;
};

// The first long run that starts after from, where line[from] is not a delimiter (or from is the
// line's size). A run of MaxDelimiterRun + 1 delimiters covers one of every MaxDelimiterRun + 1
// positions, so only those are looked at, and the run is measured from there both ways.
LongRun find_long_run(std::string_view line, std::size_t from) {
  constexpr std::size_t Stride = MaxDelimiterRun + 1;
  const std::size_t n = line.size();
  std::size_t k = from + Stride - 1;
  while (k < n) {
    if (!is_delimiter(line[k])) {
      k += Stride;
      continue;
    }
    std::size_t start = k;
    while (is_delimiter(line[start - 1])) --start;
    const std::size_t end = skip_delimiters(line, k + 1);
    if (end == n) break;  // the run after the last token stays whole
    if (end - start > MaxDelimiterRun) return {start, end};
    k = end + Stride;
  }
  return {n, n};
}

// What of a line is written unchanged: line[copied, ...) is still to be written, and run is the
// next long delimiter run after it.
struct LineCopy {
  std::string_view line;
  std::size_t copied;
  LongRun run;
};

// Appends the "<" and "&" of the part of a long run that is cut off, in their order. Blocks of
// sixteen bytes without either are passed over; from the first that holds one, every byte is
// looked at.
void append_markup_starts(std::string_view cut, std::string& out) {
  std::size_t k = 0;
  for (; k + BlockSize <= cut.size(); k += BlockSize) {
    const auto block = load_block<ByteBlock>(cut.data() + k);
    if (any_marked((block == '<') | (block == '&'))) break;
  }
  for (; k < cut.size(); ++k) {
    if (cut[k] == '<' || cut[k] == '&') out.push_back(cut[k]);
  }
}

// Writes the text up to the long run copy.run and the run's first MaxDelimiterRun bytes, then
// the "<" and "&" of the rest of the run, and moves on to the next long run. Long runs are rare;
// kept out of line, this leaves the loop of link_line small.
[[gnu::noinline]] void write_shortened_run(LineCopy& copy, std::string& out) {
  const std::size_t cut = copy.run.start + MaxDelimiterRun;
  out.append(copy.line.substr(copy.copied, cut - copy.copied));
  append_markup_starts(copy.line.substr(cut, copy.run.end - cut), out);
  copy.copied = copy.run.end;
  copy.run = find_long_run(copy.line, copy.run.end);
}

// Writes the text before limit that is still to be written, each long delimiter run in it
// shortened. Only a run followed by another token is shortened, so the text from the last run
// on stays for the caller.
void copy_shortening_runs(LineCopy& copy, std::size_t limit, std::string& out) {
  while (copy.run.start < limit) write_shortened_run(copy, out);
}

// A token that holds a rule byte, and the rows that may accept it (none: it stays text).
struct Candidate {
  std::size_t start;
  std::size_t end;
  std::size_t at_sign;  // from the token's start; npos when it holds none
  RuleSet rules;
};

// The token around rule_byte, the first rule byte at or after pos, where line[pos] is no
// delimiter. Its start is needed for a Prefix row only within PrefixReach bytes of rule_byte,
// and otherwise only when a Suffix or "@" row may accept it; a token nothing can accept is
// left with its start unknown.
Candidate find_candidate(std::string_view line, std::size_t pos, std::size_t rule_byte) {
  constexpr std::size_t None = std::string_view::npos;
  // An "@" can only lie from the token's first rule byte on.
  std::size_t at_sign = None;
  std::size_t end = rule_byte;
  for (; end < line.size() && !is_delimiter(line[end]); ++end) {
    if (line[end] == '@' && at_sign == None) at_sign = end;
  }
  std::size_t start = rule_byte;
  while (start > pos && rule_byte - start <= PrefixReach && !is_delimiter(line[start - 1])) {
    --start;
  }
  RuleSet rules = RulesByLastByte[static_cast<unsigned char>(line[end - 1])] |
                  (at_sign != None ? AtSignRules : 0);
  const bool beyond_reach = start > pos && !is_delimiter(line[start - 1]);
  if (beyond_reach) {
    if (rules == 0) return {start, end, None, 0};
    while (start > pos && !is_delimiter(line[start - 1])) --start;
  } else {
    rules |= RulesByFirstByte[static_cast<unsigned char>(line[start])];
  }
  return {start, end, at_sign != None ? at_sign - start : None, rules};
}

// A line with neither "." nor ":" cannot hold an address: it passes unchanged, long delimiter
// runs included. first_rule_byte is the first rule byte of the line.
bool may_hold_link(std::string_view line, std::size_t first_rule_byte) {
  if (first_rule_byte == line.size()) return false;
  if (line[first_rule_byte] != '@') return true;
  return line.find_first_of(LinkMarks, first_rule_byte) != std::string_view::npos;
}

}  // namespace

// Only tokens that hold a rule byte are examined, and what lies between them is copied in one
// piece. The leading delimiter run is never shortened, as it follows no token.
void link_line(std::string_view line, bool smart_anchors, ImageSizes& images,
               const FileFolder& folder, std::string& out) {
  const std::size_t n = line.size();
  std::size_t rule_byte = find_rule_byte(line, 0);
  if (!may_hold_link(line, rule_byte)) {
    out.append(line);
    return;
  }
  std::string path;  // the name of an image file, NUL-terminated for the probe
  LineCopy copy{line, 0, {}};
  std::size_t pos = skip_delimiters(line, 0);
  copy.run = find_long_run(line, pos);
  for (; pos < n; rule_byte = find_rule_byte(line, pos)) {
    copy_shortening_runs(copy, rule_byte, out);
    if (rule_byte == n) break;
    const Candidate candidate = find_candidate(line, pos, rule_byte);
    pos = candidate.end;
    if (candidate.rules == 0) continue;
    const std::string_view token = line.substr(candidate.start, candidate.end - candidate.start);
    const LinkRule* rule = accepting_rule({token, candidate.at_sign}, candidate.rules);
    if (rule == nullptr) continue;
    out.append(line.substr(copy.copied, candidate.start - copy.copied));
    if (rule->treatment == LinkTreatment::Image) {
      append_image(token, images, folder, path, out);
    } else if (smart_anchors) {
      append_smart_anchor(*rule, token, line.substr(candidate.end), out);
      return;
    } else {
      append_anchor(*rule, token, out);
    }
    copy.copied = candidate.end;
  }
  out.append(line.substr(copy.copied));
}

}  // namespace lumivert
