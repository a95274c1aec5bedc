// A mail's header for the modern page.
#include "modern/mail_header.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/ascii.h"

namespace lumivert {
namespace {

// Turns the header lines of one mail into a flat run of blocks appended to out, and finds where
// the next mail in a folder starts. The text blocks hold byte offsets into doc rather than copies.
// write_mail_header passes over the header twice, first for the subject heading, then for the
// shown fields. Both passes write values through write_field_value, which also consumes
// continuation lines.
struct Header {
  std::string_view doc;
  const std::vector<TextLine>& lines;
  std::vector<Block>& out;
};

void emit(Header& w, BlockMark mark, std::uint32_t begin = 0, std::uint32_t end = 0,
          std::uint8_t level = 0) {
  w.out.push_back(Block{begin, end, 0, mark, level, 0});
}

void emit_text(Header& w, const TextLine& line, std::uint32_t from) {
  emit(w, BlockMark::Line, from, line.last);
}

constexpr std::array<std::string_view, 5> ShownFields = {"from", "to", "cc", "date", "subject"};

// The name of the header field that begins on line (white space before it continues a field).
std::string_view field_name(std::string_view doc, const TextLine& line) {
  const std::string_view text = doc.substr(line.start, line.end - line.start);
  if (text.empty() || is_blank_byte(text.front())) return {};
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view name = text.substr(0, colon);
  // A blank before the colon means no field, so "From ada Mon 10:15" yields none although its time
  // has a colon.
  return name.find_first_of(" \t") == std::string_view::npos ? name : std::string_view();
}

// Writes the value of the field that begins on line h and its continuation lines; returns the
// line after them.
std::size_t write_field_value(Header& w, std::size_t h, std::size_t end) {
  const TextLine& line = w.lines[h];
  const std::string_view name = field_name(w.doc, line);
  // Skips the name and its colon: with "Subject: Hi" at byte 100, from starts at 108 and moves
  // past the blank to 109.
  auto from = static_cast<std::uint32_t>(line.start + name.size() + 1);
  while (from < line.end && is_blank_byte(w.doc[from])) ++from;
  // With nothing after the colon, from can lie past line.last; the max then gives an empty range
  // instead of a reversed one. This block is written even when empty, and write_mail_header relies
  // on it.
  emit(w, BlockMark::Line, from, std::max(from, line.last));
  std::size_t k = h + 1;
  for (; k < end && field_name(w.doc, w.lines[k]).empty(); ++k) {
    if (w.lines[k].kind == LineKind::Text) emit_text(w, w.lines[k], w.lines[k].text);
  }
  return k;
}

bool is_shown(std::string_view name) {
  return std::any_of(ShownFields.begin(), ShownFields.end(),
                     [&](std::string_view shown) { return equals_ignoring_case(name, shown); });
}

// Whether line i, neither the first nor the last, begins another message: see next_message.
bool begins_message(std::string_view doc, const std::vector<TextLine>& lines, std::size_t i) {
  const TextLine& line = lines[i];
  // The callers must keep i - 1 and i + 1 inside lines, as next_message does with its loop bounds.
  if (lines[i - 1].kind != LineKind::Blank || line.quote != 0 || line.text != line.start ||
      !doc.substr(line.start, line.end - line.start).starts_with("From ")) {
    return false;
  }
  // The field's name: letters, digits and hyphens from a letter on, then ": ".
  const TextLine& next = lines[i + 1];
  const std::string_view field = doc.substr(next.start, next.end - next.start);
  const std::string_view name = field_name(doc, next);
  return !name.empty() && is_letter(name.front()) && field.size() > name.size() + 1 &&
         is_blank_byte(field[name.size() + 1]) && std::all_of(name.begin(), name.end(), [](char c) {
           return is_letter(c) || is_digit(c) || c == '-';
         });
}

}  // namespace

std::size_t write_mail_header(std::string_view doc, const std::vector<TextLine>& lines,
                              std::size_t from, std::uint8_t level, std::vector<Block>& out,
                              std::string_view& subject) {
  Header w{doc, lines, out};
  subject = {};
  // Only a line of zero length ends the header; one holding just spaces does not.
  std::size_t end = from + 1;
  while (end < w.lines.size() && w.lines[end].start != w.lines[end].end) ++end;
  for (std::size_t h = from + 1; h < end; ++h) {
    if (!equals_ignoring_case(field_name(w.doc, w.lines[h]), "subject")) continue;
    const std::size_t heading = w.out.size();
    emit(w, BlockMark::Heading, 0, 0, level);
    write_field_value(w, h, end);
    emit(w, BlockMark::HeadingEnd, 0, 0, level);
    // Taken after the last emit, since push_back may move the blocks and leave the reference
    // dangling. heading + 1 is the value's first line.
    const Block& first = w.out[heading + 1];
    subject = w.doc.substr(first.begin, first.end - first.begin);
    if (subject.empty()) w.out.resize(heading);  // an empty subject makes no heading
    break;
  }
  bool open = false;
  for (std::size_t h = from + 1; h < end;) {
    const std::string_view name = field_name(w.doc, w.lines[h]);
    if (name.empty() || !is_shown(name)) {
      // Continuation lines of a field left out have no name either, so they are passed over here
      // one by one.
      ++h;
      continue;
    }
    // The opening block waits for the first shown field, so a header without one leaves no empty
    // pair.
    if (!open) emit(w, BlockMark::Header);
    open = true;
    const auto at = static_cast<std::uint32_t>(w.lines[h].start);
    emit(w, BlockMark::Field, at, at + static_cast<std::uint32_t>(name.size()));
    h = write_field_value(w, h, end);
    emit(w, BlockMark::FieldEnd);
  }
  if (open) emit(w, BlockMark::HeaderEnd);
  // Steps over the empty line, but stays within lines when the header runs to the end of the
  // document.
  return std::min(end + 1, w.lines.size());
}

std::size_t next_message(std::string_view doc, const std::vector<TextLine>& lines,
                         std::size_t from) {
  for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < lines.size(); ++i) {
    if (begins_message(doc, lines, i)) return i;
  }
  return lines.size();
}

}  // namespace lumivert
