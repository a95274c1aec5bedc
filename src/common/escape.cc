// Text made safe for a page.
#include "common/escape.h"

#include <array>
#include <cstddef>

#include "common/ascii.h"

namespace lumivert {
namespace {

// The entity each byte is written as, by its index in Entities; Plain: the byte itself.
enum Entity : unsigned char { Plain, Ampersand, LessThan, GreaterThan, Quote };
constexpr std::array<std::string_view, 5> Entities = {"", "&amp;", "&lt;", "&gt;", "&quot;"};

using EntityTable = std::array<Entity, 256>;

constexpr EntityTable make_entities(bool quotes) {
  EntityTable entities{};
  entities['&'] = Ampersand;
  entities['<'] = LessThan;
  entities['>'] = GreaterThan;
  if (quotes) entities['"'] = Quote;
  return entities;
}
constexpr EntityTable WithQuotes = make_entities(true);
constexpr EntityTable KeepingQuotes = make_entities(false);

// Most text holds nothing to escape: the runs between escaped bytes go with one append each.
void append_escaped(std::string_view text, const EntityTable& entities, std::string& out) {
  std::size_t run = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const Entity entity = entities[static_cast<unsigned char>(text[k])];
    if (entity == Plain) continue;
    out.append(text.substr(run, k - run));
    out.append(Entities[entity]);
    run = k + 1;
  }
  out.append(text.substr(run));
}

constexpr bool is_unreserved(char c) {
  return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

void append_html_escaped(std::string_view text, std::string& out) {
  append_escaped(text, WithQuotes, out);
}

void append_html_escaped_keeping_quotes(std::string_view text, std::string& out) {
  append_escaped(text, KeepingQuotes, out);
}

void append_percent_byte(unsigned char byte, std::string& out) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(Digits[byte >> 4]);
  out.push_back(Digits[byte & 0x0F]);
}

void append_percent_encoded(std::string_view text, std::string& out) {
  for (const char c : text) {
    if (is_unreserved(c)) {
      out.push_back(c);
    } else {
      append_percent_byte(static_cast<unsigned char>(c), out);
    }
  }
}

}  // namespace lumivert
