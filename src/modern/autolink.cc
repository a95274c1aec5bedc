// Links of the modern page: web, ftp and mail addresses, page names, and the images that exist.
#include "modern/autolink.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/byte_scan.h"
#include "common/escape.h"
#include "common/image_probe.h"
#include "common/number.h"

namespace lumivert {
namespace {

// --- Bytes ---

// What a byte can be to the recognizer, as bits of one table entry per byte.
constexpr std::uint32_t EndsAddress = 1 << 0;   // white space (and any control), "<", ">"
constexpr std::uint32_t OpensAddress = 1 << 1;  // an address may begin right after it
constexpr std::uint32_t Opener = 1 << 2;        // passed over in front of a page or image name
constexpr std::uint32_t Trailing = 1 << 3;      // left out at an address's end
constexpr std::uint32_t DomainByte = 1 << 4;    // in a domain: segments, dots (non-ASCII aside)
constexpr std::uint32_t LocalByte = 1 << 5;     // in a mail address's local part
constexpr std::uint32_t Alnum = 1 << 6;
constexpr std::uint32_t Hex = 1 << 7;
constexpr std::uint32_t UnsafeInUrl = 1 << 8;   // written percent-encoded in an address
constexpr std::uint32_t Marker = 1 << 9;        // found by the scan: "&", "<", ">", ":", "."
constexpr std::uint32_t PrefixStart = 1 << 10;  // may begin "http://", "ftp://", "mailto:", "www."
constexpr std::uint32_t Escaped = 1 << 11;      // changed in text or in a URL: "&", "%", "#", ...
constexpr std::uint32_t AtSign = 1 << 12;       // "@"
constexpr std::uint32_t Ampersand = 1 << 13;    // "&"
constexpr std::uint32_t EndsPath = 1 << 14;     // ":", "?", "#": a page or image name ends or fails
constexpr std::uint32_t InPrefix = 1 << 15;     // ":", "w", "W": every address prefix holds one
constexpr std::uint32_t Noisy = 1 << 16;        // never quiet (see noisy_marks)

constexpr void mark(std::array<std::uint32_t, 256>& traits, std::string_view bytes,
                    std::uint32_t trait) {
  for (const char c : bytes) traits[static_cast<unsigned char>(c)] |= trait;
}

constexpr std::array<std::uint32_t, 256> make_byte_traits() {
  std::array<std::uint32_t, 256> traits{};
  for (std::size_t c = 0; c <= 0x20; ++c) traits[c] |= EndsAddress | OpensAddress | UnsafeInUrl;
  traits[0x7F] |= UnsafeInUrl;
  mark(traits, "<>", EndsAddress);
  mark(traits, "*_~(<\"'[", OpensAddress);
  mark(traits, "*~(\"'[", Opener);
  mark(traits, "?!.,:;*_~'\"", Trailing);
  for (char c = '0'; c <= '9'; ++c) traits[static_cast<unsigned char>(c)] |= Alnum | Hex;
  for (char c = 'a'; c <= 'z'; ++c) {
    traits[static_cast<unsigned char>(c)] |= Alnum;
    traits[static_cast<unsigned char>(c - 'a' + 'A')] |= Alnum;
  }
  mark(traits, "abcdefABCDEF", Hex);
  for (std::size_t c = 0; c < 0x80; ++c) {
    if ((traits[c] & Alnum) != 0) traits[c] |= DomainByte | LocalByte;
  }
  mark(traits, "-_.", DomainByte);
  mark(traits, ".+-_", LocalByte);
  mark(traits, "\"<>\\^`{|}[]", UnsafeInUrl);
  mark(traits, "&<>:.", Marker);
  mark(traits, "hHfFmMwW", PrefixStart);
  for (std::size_t c = 0; c < 256; ++c) {
    if ((traits[c] & UnsafeInUrl) != 0 || c >= 0x80) traits[c] |= Escaped;
  }
  mark(traits, "&%#", Escaped);
  mark(traits, "@", AtSign);
  mark(traits, "&", Ampersand);
  mark(traits, ":?#", EndsPath);
  mark(traits, ":wW", InPrefix);
  for (std::size_t c = 0; c < 256; ++c) {
    const bool quiet =
        (traits[c] & Alnum) != 0 ||
        std::string_view("+,-./_").find(static_cast<char>(c)) != std::string_view::npos;
    if (!quiet) traits[c] |= Noisy;
  }
  return traits;
}
constexpr std::array<std::uint32_t, 256> ByteTraits = make_byte_traits();

constexpr bool has_trait(char c, std::uint32_t trait) {
  return (ByteTraits[static_cast<unsigned char>(c)] & trait) != 0;
}

// The traits that a token's scan and the writing of its links ask of its bytes (Token::traits).
constexpr std::uint32_t TokenTraits =
    AtSign | OpensAddress | InPrefix | EndsPath | Ampersand | Escaped;

// find_token passes over quiet bytes without their traits, which may only let an address begin
// after them ("_", "w"), never change how one is written.
constexpr bool quiet_bytes_have_few_token_traits() {
  for (const std::uint32_t traits : ByteTraits) {
    const bool quiet = (traits & Noisy) == 0;
    if (quiet && (traits & TokenTraits & ~(OpensAddress | InPrefix)) != 0) return false;
  }
  return true;
}
static_assert(quiet_bytes_have_few_token_traits());

// An address begins at the start of the text, or after white space or one of *_~(<"'[.
bool is_address_start(std::string_view text, std::size_t i) {
  return i == 0 || has_trait(text[i - 1], OpensAddress);
}

// The code point of the UTF-8 sequence at text[i] and its length; length 0 for a byte that
// begins no well-formed sequence (overlong forms and surrogates included).
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

CodePoint decode_code_point(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return {};
  }
  if (text.size() - i < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return {};
    value = value << 6 | (next & 0x3Fu);
  }
  constexpr std::array<char32_t, 5> Shortest = {0, 0, 0x80, 0x800, 0x10000};
  if (value < Shortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {};
  }
  return {value, length};
}

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Non-ASCII characters that are no letters and end a domain: spaces, punctuation, quotation
// marks and symbols of the Latin-1, general, CJK and full-width blocks, and U+FFF0 to U+FFFF.
// "http://example.org」" or "www.example.org…" -> the domain ends before them.
constexpr std::array<CodeRange, 13> NonLetterRanges = {{
    {0x80, 0xBF},
    {0xD7, 0xD7},
    {0xF7, 0xF7},
    {0x2000, 0x206F},
    {0x2E00, 0x2E7F},
    {0x3000, 0x303F},
    {0xFE10, 0xFE1F},
    {0xFE30, 0xFE6F},
    {0xFF00, 0xFF0F},
    {0xFF1A, 0xFF20},
    {0xFF3B, 0xFF40},
    {0xFF5B, 0xFF65},
    {0xFFF0, 0xFFFF},
}};

// The length of the non-ASCII letter at text[i] when a domain may hold it, else 0.
std::size_t domain_letter_length(std::string_view text, std::size_t i) {
  const CodePoint c = decode_code_point(text, i);
  for (const CodeRange range : NonLetterRanges) {
    if (c.value >= range.first && c.value <= range.last) return 0;
  }
  return c.length;
}

// The length of the non-ASCII character at text[i] when a URL may hold it as it is, else 0:
// no C1 control, no noncharacter, nothing ill-formed.
std::size_t url_character_length(std::string_view text, std::size_t i) {
  const CodePoint c = decode_code_point(text, i);
  const bool noncharacter =
      (c.value >= 0xFDD0 && c.value <= 0xFDEF) || (c.value & 0xFFFE) == 0xFFFE;
  if (c.value < 0xA0 || noncharacter) return 0;
  return c.length;
}

// --- Writing ---

// An address as an attribute value that the page's checkers accept as a URL: "&" as "&amp;",
// and percent-encoded what a URL may not hold: controls, space, "<>\^`{|}[] and the double
// quote, a "%" that begins no percent-encoded byte, a second "#", and non-ASCII bytes that are
// no character a URL may hold. Other non-ASCII characters stay as they are.
void append_url(std::string_view address, std::string& out) {
  bool in_fragment = false;
  std::size_t run = 0;
  std::size_t k = 0;
  while (k < address.size()) {
    const char c = address[k];
    const auto byte = static_cast<unsigned char>(c);
    std::size_t length = 1;
    bool as_is = false;
    if (byte >= 0x80) {
      length = url_character_length(address, k);
      as_is = length > 0;
    } else if (c == '%') {
      as_is = address.size() - k > 2 && has_trait(address[k + 1], Hex) &&
              has_trait(address[k + 2], Hex);
    } else if (c == '#') {
      as_is = !in_fragment;
      in_fragment = true;
    } else {
      as_is = c != '&' && !has_trait(c, UnsafeInUrl);
    }
    if (as_is) {
      k += length;
      continue;
    }
    out.append(address.substr(run, k - run));
    if (c == '&') {
      out.append("&amp;");
    } else {
      append_percent_byte(byte, out);
    }
    run = ++k;
  }
  out.append(address.substr(run));
}

// The text being linked and how much of it is written: text[0, written) is in out.
struct LinkWriter {
  std::string_view text;
  ImageLookup& images;
  std::string& out;
  std::size_t written = 0;
  bool may_hold_ampersand = false;  // an "&" may lie between written and the scan's position
};

// Writes the text up to end that is not written yet. Plain stretches go with one append; only a
// stretch the scan saw an "&" in is escaped byte by byte.
void write_text(LinkWriter& writer, std::size_t end) {
  const std::string_view pending = writer.text.substr(writer.written, end - writer.written);
  if (writer.may_hold_ampersand) {
    append_html_escaped_keeping_quotes(pending, writer.out);
  } else {
    writer.out.append(pending);
  }
  writer.written = end;
}

// --- Where an address ends ---

// Walks back from end over what does not belong to an address that begins at start: trailing
// punctuation, an entity-like "&name;", and a ")" while the address has more ")" than "(";
// opening and closing are the counts of "(" and ")" in text[start, end).
//   "(see https://en.wikipedia.org/wiki/Foo_(bar))." -> the address ends after "(bar)"
std::size_t walk_back(std::string_view text, std::size_t start, std::size_t end,
                      std::size_t opening, std::size_t closing) {
  while (end > start) {
    const char c = text[end - 1];
    if (c == ')') {
      if (closing <= opening) break;
      --closing;
      --end;
    } else if (c == ';') {
      std::size_t name = end - 1;
      while (name > start && has_trait(text[name - 1], Alnum)) --name;
      const bool entity = name < end - 1 && name > start && text[name - 1] == '&';
      end = entity ? name - 1 : end - 1;
    } else if (has_trait(c, Trailing)) {
      --end;
    } else {
      break;
    }
  }
  return end;
}

// The brackets are counted only once the walk meets a ")", which few addresses end in. What it
// has left out before that holds no bracket, so counting up to there gives the same counts.
std::size_t trim_address_end(std::string_view text, std::size_t start, std::size_t end) {
  end = walk_back(text, start, end, 0, 0);
  if (end == start || text[end - 1] != ')') return end;
  std::size_t opening = 0;
  std::size_t closing = 0;
  for (std::size_t k = start; k < end; ++k) {
    opening += text[k] == '(';
    closing += text[k] == ')';
  }
  return walk_back(text, start, end, opening, closing);
}

// A run of bytes up to white space, "<" or ">" that holds one of the bytes an address needs.
struct Token {
  std::size_t start;
  std::size_t end;
  // The TokenTraits of its bytes, or-ed together, but those of the quiet bytes passed over (see
  // find_token), and maybe others.
  std::uint32_t traits;
  // Where the token's end would be trimmed back to if every ")" were unmatched; worked out on
  // first use.
  std::optional<std::size_t> trimmable_from;
  // A stretch known to hold only domain bytes, from the last domain scan.
  std::size_t domain_bytes_from = 0;
  std::size_t domain_bytes_end = 0;
};

std::size_t trimmable_from(std::string_view text, Token& token) {
  if (!token.trimmable_from) {
    token.trimmable_from = walk_back(text, token.start, token.end, 0, token.end - token.start);
  }
  return *token.trimmable_from;
}

// --- Domains ---

// DNS names are at most 253 characters long; a longer run of domain bytes is no domain. The
// limit also bounds the work of each "www." that a "_" lets begin inside a long run.
constexpr std::size_t MaxDomainBytes = 253;

// The end of the run of domain bytes from from on, at most one letter past MaxDomainBytes. A
// scan that begins inside the stretch the last one passed goes on from its end, so that the
// "www." of "_www._www._www..." costs a few steps each, not MaxDomainBytes.
std::size_t scan_domain(std::string_view text, Token& token, std::size_t from) {
  const std::size_t stop = std::min(token.end, from + MaxDomainBytes + 1);
  const bool known = from >= token.domain_bytes_from && from < token.domain_bytes_end;
  std::size_t k = known ? token.domain_bytes_end : from;
  if (!known) token.domain_bytes_from = from;
  while (k < stop) {
    const char c = text[k];
    if (has_trait(c, DomainByte)) {
      ++k;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t length = domain_letter_length(text, k);
      if (length == 0) break;
      k += length;
    } else {
      break;
    }
  }
  token.domain_bytes_end = k;
  return k;
}

// Segments of letters, digits, "-" and "_" separated by dots: at least two, none empty, and no
// "_" in the last two ("a_b.example.org" is a domain, "example.my_org" is not).
bool is_valid_domain(std::string_view domain) {
  if (domain.empty() || domain.size() > MaxDomainBytes) return false;
  std::size_t dots = 0;
  bool underscore_in_last = false;
  bool underscore_in_second_last = false;
  char before = '.';
  for (const char c : domain) {
    if (c == '.') {
      if (before == '.') return false;
      ++dots;
      underscore_in_second_last = underscore_in_last;
      underscore_in_last = false;
    } else if (c == '_') {
      underscore_in_last = true;
    }
    before = c;
  }
  return dots > 0 && before != '.' && !underscore_in_last && !underscore_in_second_last;
}

// --- Addresses ---

// An address found in the text and what its link's href puts in front of it.
struct Address {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view href_prefix;

  bool found() const { return end > start; }
};

enum class PrefixKind { Web, Mailto };

struct AddressPrefix {
  std::string_view text;  // lower case
  PrefixKind kind;
  std::string_view href_prefix;
};

// The addresses that begin with a word. No other scheme is ever a link: "javascript:",
// "data:" and the like stay text in any spelling.
constexpr std::array<AddressPrefix, 5> AddressPrefixes = {{
    {"http://", PrefixKind::Web, ""},
    {"https://", PrefixKind::Web, ""},
    {"ftp://", PrefixKind::Web, ""},
    {"mailto:", PrefixKind::Mailto, ""},
    {"www.", PrefixKind::Web, "https://"},
}};

// A port after the domain: digits, then the end of the address or a path, query or fragment.
// The address ends after the digits only where everything from there to the token's end is
// trimmed away; without a "(" in it every ")" of that stretch is.
bool port_ends_well(std::string_view text, Token& token, std::size_t colon) {
  std::size_t k = colon + 1;
  while (k < token.end && text[k] >= '0' && text[k] <= '9') ++k;
  if (k == token.end) return true;
  const char c = text[k];
  return c == '/' || c == '?' || c == '#' || k >= trimmable_from(text, token);
}

// An address of the web or of an ftp server: its prefix, a domain, then an optional port, path,
// query and fragment up to the token's end, trimmed. What follows the domain otherwise is left
// out: "http://example.org's" -> "http://example.org". A domain directly followed by "@" names
// a user, and that address is none.
Address match_web(std::string_view text, Token& token, std::size_t start,
                  const AddressPrefix& prefix) {
  const std::size_t domain = start + prefix.text.size();
  const std::size_t domain_end = scan_domain(text, token, domain);
  // Dots and "_" at the domain's end are not part of it: "www.example.org_" is emphasis.
  std::size_t kept = domain_end;
  while (kept > domain && (text[kept - 1] == '.' || text[kept - 1] == '_')) --kept;
  if (!is_valid_domain(text.substr(domain, kept - domain))) return {};
  if (domain_end < token.end && text[domain_end] == '@') return {};
  const Address domain_only{start, kept, prefix.href_prefix};
  if (domain_end == token.end ||
      std::memchr(text.data() + kept, '_', domain_end - kept) != nullptr) {
    return domain_only;
  }
  const char next = text[domain_end];
  const bool goes_on = next == '/' || next == '?' || next == '#' ||
                       (next == ':' && port_ends_well(text, token, domain_end));
  if (!goes_on) return domain_only;
  // The walk stops at the domain's last letter at the latest.
  return {start, std::max(kept, trim_address_end(text, start, token.end)), prefix.href_prefix};
}

// The end of a mail address's domain from from on: a valid domain, its final dots left out,
// that ends in neither "-" nor "_" and is not followed by another "@". 0 when there is none.
std::size_t mail_domain_end(std::string_view text, Token& token, std::size_t from) {
  const std::size_t domain_end = scan_domain(text, token, from);
  std::size_t kept = domain_end;
  while (kept > from && text[kept - 1] == '.') --kept;
  if (kept == from || text[kept - 1] == '-' || text[kept - 1] == '_') return 0;
  if (!is_valid_domain(text.substr(from, kept - from))) return 0;
  if (domain_end < token.end && text[domain_end] == '@') return 0;
  return kept;
}

// "mailto:", a mail address, and an optional query: "mailto:joe@example.org?subject=Hi".
Address match_mailto(std::string_view text, Token& token, std::size_t start,
                     const AddressPrefix& prefix) {
  const std::size_t local = start + prefix.text.size();
  std::size_t at = local;
  while (at < token.end && has_trait(text[at], LocalByte)) ++at;
  if (at == local || at == token.end || text[at] != '@') return {};
  const std::size_t end = mail_domain_end(text, token, at + 1);
  if (end == 0) return {};
  if (end < token.end && text[end] == '?') {
    return {start, std::max(end, trim_address_end(text, start, token.end)), ""};
  }
  return {start, end, ""};
}

Address match_prefixed(std::string_view text, Token& token, std::size_t start) {
  const std::string_view rest = text.substr(start, token.end - start);
  const char first = lower_ascii(rest.front());
  for (const AddressPrefix& prefix : AddressPrefixes) {
    if (prefix.text.front() != first || !starts_with_lower(rest, prefix.text)) continue;
    return prefix.kind == PrefixKind::Mailto ? match_mailto(text, token, start, prefix)
                                             : match_web(text, token, start, prefix);
  }
  return {};
}

// A mail address around the "@" at text[at]: its local part runs back from the "@" over letters,
// digits and ".+-_", no further than lower, and must begin where an address can begin; where it
// cannot, the address begins after the first "_" of the local part, if any.
Address match_mail(std::string_view text, Token& token, std::size_t at, std::size_t lower) {
  std::size_t local = at;
  while (local > lower && has_trait(text[local - 1], LocalByte)) --local;
  if (local < at && !is_address_start(text, local)) {
    const void* underscore = std::memchr(text.data() + local, '_', at - local);
    if (underscore == nullptr) return {};
    local = static_cast<std::size_t>(static_cast<const char*>(underscore) - text.data()) + 1;
  }
  if (local == at) return {};
  const std::size_t end = mail_domain_end(text, token, at + 1);
  if (end == 0) return {};
  return {local, end, "mailto:"};
}

// --- Page and image names ---

// What a name is by its extension.
enum class NameKind { Other, Page, Image };

// The bytes of an extension, ASCII letters in lower case, as one number: the dot it begins with
// keeps extensions of different sizes apart.
constexpr std::uint64_t extension_key(std::string_view extension) {
  std::uint64_t key = 0;
  for (const char c : extension) key = key << 8 | static_cast<unsigned char>(lower_ascii(c));
  return key;
}

struct Extension {
  std::string_view text;  // lower case, the dot included
  NameKind kind;
  std::uint64_t key = extension_key(text);
};

constexpr std::array<Extension, 7> Extensions = {{
    {".html", NameKind::Page},
    {".htm", NameKind::Page},
    {".gif", NameKind::Image},
    {".jpg", NameKind::Image},
    {".jpeg", NameKind::Image},
    {".png", NameKind::Image},
    {".webp", NameKind::Image},
}};

// The longest extension's size: a name's last dot lies no further from its end.
constexpr std::size_t make_max_extension_size() {
  std::size_t size = 0;
  for (const Extension& extension : Extensions) size = std::max(size, extension.text.size());
  return size;
}
constexpr std::size_t MaxExtensionSize = make_max_extension_size();
static_assert(MaxExtensionSize <= sizeof(std::uint64_t));

// What a path is by its extension, in any case, after at least one byte. The extension is what
// follows the path's last dot, the dot included: "notes.HTML" is a page, "logo.png" an image,
// ".png" and "logo.png.txt" are neither.
NameKind kind_of_path(std::string_view path) {
  const std::size_t tail = path.size() - std::min(path.size(), MaxExtensionSize);
  const std::size_t dot = path.substr(tail).rfind('.');
  if (dot == std::string_view::npos || tail + dot == 0) return NameKind::Other;
  const std::uint64_t key = extension_key(path.substr(tail + dot));
  for (const Extension& known : Extensions) {
    if (key == known.key) return known.kind;
  }
  return NameKind::Other;
}

// True when text is written as it is both in a URL and as text.
bool is_plain(std::string_view text) {
  std::uint32_t traits = 0;
  for (const char c : text) traits |= ByteTraits[static_cast<unsigned char>(c)];
  return (traits & Escaped) == 0;
}

// An address goes into the href and the text as it is when none of its bytes changes there;
// for most the traits of their token tell that without a look at the address's bytes.
void write_link(LinkWriter& writer, const Token& token, const Address& address) {
  const std::string_view text = writer.text.substr(address.start, address.end - address.start);
  write_text(writer, address.start);
  std::string& out = writer.out;
  out.append("<a href=\"");
  // Addresses that begin with their scheme have no prefix; an empty append still costs a call.
  if (!address.href_prefix.empty()) out.append(address.href_prefix);
  if ((token.traits & Escaped) == 0 || is_plain(text)) {
    out.append(text);
    out.append("\">");
    out.append(text);
  } else {
    append_url(text, out);
    out.append("\">");
    append_html_escaped_keeping_quotes(text, out);
  }
  out.append("</a>");
  writer.written = address.end;
}

// An image tag for a name, when the file exists: its size only when the probe knows it.
bool write_image(LinkWriter& writer, std::size_t start, std::size_t end) {
  const std::string_view name = writer.text.substr(start, end - start);
  const std::optional<ImageDimensions> image = find_modern_image(
      writer.images.sizes, writer.images.files, std::string(writer.images.folder).append(name));
  if (!image) return false;
  write_text(writer, start);
  std::string& out = writer.out;
  out.append("<img src=\"");
  append_url(name, out);
  out.push_back('"');
  if (image->kind != ImageKind::None && image->width != 0 && image->height != 0) {
    out.append(" width=\"");
    append_number(image->width, out);
    out.append("\" height=\"");
    append_number(image->height, out);
    out.push_back('"');
  }
  out.append(" alt=\"");
  append_html_escaped(name, out);
  out.append("\">");
  writer.written = end;
  return true;
}

// A token that holds no address may be a page's name ("notes.html", "docs/intro.htm#part") or an
// image's ("logo.png"): relative, so neither beginning with "/" nor holding a ":". Opening
// brackets and quotes in front of it are passed over, its end trimmed as an address's is.
void link_name(LinkWriter& writer, const Token& token) {
  const std::string_view text = writer.text;
  std::size_t start = token.start;
  while (start < token.end && has_trait(text[start], Opener)) ++start;
  if (start == token.end || !is_address_start(text, start)) return;
  const std::size_t end = trim_address_end(text, start, token.end);
  const std::string_view name = text.substr(start, end - start);
  if (name.empty() || name.front() == '/') return;
  // Most names hold none of ":?#", which their token's traits tell.
  std::size_t path_end = name.size();
  if ((token.traits & EndsPath) != 0) {
    for (std::size_t k = 0; k < name.size(); ++k) {
      const char c = name[k];
      if (c == ':') return;
      if ((c == '?' || c == '#') && path_end == name.size()) path_end = k;
    }
  }
  const NameKind kind = kind_of_path(name.substr(0, path_end));
  if (kind == NameKind::Page) {
    write_link(writer, token, {start, end, ""});
  } else if (kind == NameKind::Image && path_end == name.size()) {
    write_image(writer, start, end);
  }
}

// --- Scanning ---

// Links the addresses of a token from left to right; each is looked for where it can begin
// (an "@" for a mail address). After an address, the next may begin no earlier than its end.
//
// Inside a token an address can begin only at an "@" or right after one of *_~("'[, and one
// that begins with a word holds that word's ":" or "w" as well, so a token without them is
// looked at only at its start: "http://example.org/a.html," is, "example.net" is not, nor is
// "src/test_main.cpp".
void link_token(LinkWriter& writer, Token& token) {
  const std::string_view text = writer.text;
  const bool may_begin_inside =
      (token.traits & AtSign) != 0 ||
      (token.traits & (OpensAddress | InPrefix)) == (OpensAddress | InPrefix);
  const std::size_t scan_end = may_begin_inside ? token.end : token.start + 1;
  std::size_t lower = token.start;
  bool linked = false;
  for (std::size_t k = token.start; k < scan_end; ++k) {
    const char c = text[k];
    if (!has_trait(c, AtSign | PrefixStart)) continue;
    Address address;
    if (c == '@') {
      address = match_mail(text, token, k, lower);
    } else if (is_address_start(text, k)) {
      address = match_prefixed(text, token, k);
    }
    if (!address.found()) continue;
    assert(address.start >= lower && address.end > k);
    write_link(writer, token, address);
    linked = true;
    lower = address.end;
    k = address.end - 1;
  }
  if (!linked) link_name(writer, token);
}

// The marked bytes of a block: "&", "<", ">", ":" and ".". Setting bit 3 turns only "&" and
// "." into ".", setting bit 1 only "<" and ">" into ">", so three comparisons find all five.
// No "@" is needed: a mail address's domain holds a dot, and that finds the address.
inline ByteBlock marker_marks(ByteBlock block) {
  const ByteBlock bit3 = ByteBlock{} + static_cast<unsigned char>(8);
  const ByteBlock bit1 = ByteBlock{} + static_cast<unsigned char>(2);
  return ((block | bit3) == '.') | ((block | bit1) == '>') | (block == ':');
}

// The index of the first of "&", "<", ">", ":" and "." at or after from, or the text's size.
// Thirty-two bytes are looked at a time, then sixteen; the last block may overlap the one before
// it, whose bytes hold none of them.
std::size_t find_marker(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  if (n - from < BlockSize) {
    while (from < n && !has_trait(text[from], Marker)) ++from;
    return from;
  }
  const char* const data = text.data();
  std::size_t k = from;
  for (; n - k >= 2 * BlockSize; k += 2 * BlockSize) {
    const ByteBlock first = marker_marks(load_block<ByteBlock>(data + k));
    const ByteBlock second = marker_marks(load_block<ByteBlock>(data + k + BlockSize));
    if (!any_marked(first | second)) continue;
    const std::size_t hit = first_marked(first);
    return hit < BlockSize ? k + hit : k + BlockSize + first_marked(second);
  }
  for (;; k += BlockSize) {
    const std::size_t pos = std::min(k, n - BlockSize);
    const std::size_t hit = first_marked(marker_marks(load_block<ByteBlock>(data + pos)));
    if (hit < BlockSize) return pos + hit;
    if (pos + BlockSize == n) return n;
  }
}

// --- Tokens ---

// The marked bytes of a block that are noisy; before holds the bytes one place earlier. Quiet
// are letters, digits, "+,-./" and "_", as in most path names ("src/util/string_view.cc"), but
// for a "w" right after a "_", where "www." may begin an address. Quiet bytes are none of "@",
// ":?#" and "&" and nothing escaped, and in a run of them an address can begin only at its
// first byte. Every byte that ends a token is noisy.
inline ByteBlock noisy_marks(ByteBlock block, ByteBlock before) {
  const ByteBlock lower = block | static_cast<unsigned char>(0x20);
  const auto letter = lower - static_cast<unsigned char>('a') <= 'z' - 'a';
  const auto digit_or_mark = block - static_cast<unsigned char>('+') <= '9' - '+';
  const auto www = (lower == 'w') & (before == '_');
  return std::bit_cast<ByteBlock>(~(letter | digit_or_mark | (block == '_')) | www);
}

// True when text[k] is noisy, as noisy_marks tells.
bool is_noisy(std::string_view text, std::size_t k) {
  return has_trait(text[k], Noisy) || (k > 0 && text[k - 1] == '_' && lower_ascii(text[k]) == 'w');
}

// The index after the last noisy byte before to, or 0. Sixteen bytes are looked at a time, the
// first few one by one.
std::size_t find_noise_before(std::string_view text, std::size_t to) {
  const char* const data = text.data();
  std::size_t k = to;
  for (; k > BlockSize; k -= BlockSize) {
    const ByteBlock marks = noisy_marks(load_block<ByteBlock>(data + k - BlockSize),
                                        load_block<ByteBlock>(data + k - BlockSize - 1));
    const std::size_t hit = last_marked(marks);
    if (hit < BlockSize) return k - BlockSize + hit + 1;
  }
  while (k > 0 && !is_noisy(text, k - 1)) --k;
  return k;
}

// The token around text[marker] and whether the scan has passed an "&" in it. The traits of its
// bytes tell the token's scan and the writing of its links what they may skip.
//
// Before a "." the quiet bytes are passed over first, sixteen at a time: in most tokens they
// reach back to the token's start. Of their traits none matters but the first byte's, as an
// address can begin among them only there, right after the noisy byte before them.
Token find_token(LinkWriter& writer, std::size_t marker) {
  const std::string_view text = writer.text;
  std::uint32_t traits = ByteTraits[static_cast<unsigned char>(text[marker])];
  const std::size_t quiet_start = text[marker] == '.' ? find_noise_before(text, marker) : marker;
  std::size_t start = quiet_start;
  for (; start > 0; --start) {
    const std::uint32_t before = ByteTraits[static_cast<unsigned char>(text[start - 1])];
    if ((before & EndsAddress) != 0) break;
    traits |= before;
  }
  assert(start >= writer.written);
  if (start < quiet_start) traits |= ByteTraits[static_cast<unsigned char>(text[quiet_start])];
  std::size_t end = marker + 1;
  for (; end < text.size(); ++end) {
    const std::uint32_t next = ByteTraits[static_cast<unsigned char>(text[end])];
    if ((next & EndsAddress) != 0) break;
    traits |= next;
  }
  if ((traits & Ampersand) != 0) writer.may_hold_ampersand = true;
  return {start, end, traits, std::nullopt};
}

}  // namespace

// Most text holds no address: the scan stops only at the bytes that need escaping and at "."
// and ":", one of which every address holds before its last byte (a scheme's colon, a domain's
// dot, the dot of a name's extension). A token is looked at from its first "." or ":", and only
// when that is not its last byte: "word." and "Note:" are passed over at once. An "&" is noted
// and escaped when its stretch is written; "<" and ">" end every address and are written at once.
void append_linked_text(std::string_view text, ImageLookup& images, std::string& out) {
  LinkWriter writer{text, images, out};
  const std::size_t n = text.size();
  std::size_t marker = find_marker(text, 0);
  while (marker < n) {
    const char c = text[marker];
    std::size_t next = marker + 1;
    if (c == '&') {
      writer.may_hold_ampersand = true;
    } else if (c == '<' || c == '>') {
      write_text(writer, marker);
      out.append(c == '<' ? "&lt;" : "&gt;");
      writer.written = next;
      writer.may_hold_ampersand = false;
    } else if (next < n && !has_trait(text[next], EndsAddress)) {
      Token token = find_token(writer, marker);
      link_token(writer, token);
      next = token.end;
    }
    marker = find_marker(text, next);
  }
  write_text(writer, n);
}

}  // namespace lumivert
