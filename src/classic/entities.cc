// The character entity table: built-in rows per code page, ini mappings, and substitution.
#include "classic/entities.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace lumivert {
namespace {

// --- Built-in rows ---

struct BuiltinRow {
  unsigned char code;
  std::string_view text;
};

// The characters HTML reserves; every code page starts with these.
constexpr std::array<BuiltinRow, 4> BasicRows{{
    {'>', "&gt;"},
    {'<', "&lt;"},
    {'&', "&amp;"},
    {'"', "&quot;"},
}};

// ISO 8859-1 characters A0..FF by their entity names, in code order. Code page 437 places other
// characters at these codes; the rows follow ISO 8859-1 because that is what such text holds
// on a system whose locale says ASCII or Latin-1.
constexpr unsigned char Latin1First = 0xA0;
constexpr std::array<std::string_view, 96> Latin1Names{{
    "&nbsp;",   "&iexcl;",  "&cent;",   "&pound;",  "&curren;", "&yen;",    "&brvbar;", "&sect;",
    "&uml;",    "&copy;",   "&ordf;",   "&laquo;",  "&not;",    "&shy;",    "&reg;",    "&macr;",
    "&deg;",    "&plusmn;", "&sup2;",   "&sup3;",   "&acute;",  "&micro;",  "&para;",   "&middot;",
    "&cedil;",  "&sup1;",   "&ordm;",   "&raquo;",  "&frac14;", "&frac12;", "&frac34;", "&iquest;",
    "&Agrave;", "&Aacute;", "&Acirc;",  "&Atilde;", "&Auml;",   "&Aring;",  "&AElig;",  "&Ccedil;",
    "&Egrave;", "&Eacute;", "&Ecirc;",  "&Euml;",   "&Igrave;", "&Iacute;", "&Icirc;",  "&Iuml;",
    "&ETH;",    "&Ntilde;", "&Ograve;", "&Oacute;", "&Ocirc;",  "&Otilde;", "&Ouml;",   "&times;",
    "&Oslash;", "&Ugrave;", "&Uacute;", "&Ucirc;",  "&Uuml;",   "&Yacute;", "&THORN;",  "&szlig;",
    "&agrave;", "&aacute;", "&acirc;",  "&atilde;", "&auml;",   "&aring;",  "&aelig;",  "&ccedil;",
    "&egrave;", "&eacute;", "&ecirc;",  "&euml;",   "&igrave;", "&iacute;", "&icirc;",  "&iuml;",
    "&eth;",    "&ntilde;", "&ograve;", "&oacute;", "&ocirc;",  "&otilde;", "&ouml;",   "&divide;",
    "&oslash;", "&ugrave;", "&uacute;", "&ucirc;",  "&uuml;",   "&yacute;", "&thorn;",  "&yuml;",
}};

// The national and special characters of code page 850. Some are written as decimal character
// references rather than names; the shade, box-drawing and block characters have no row, nor
// do 0x9F, 0xD5, 0xF2, 0xFE and 0xFF (the no-break space), so they pass unchanged.
constexpr std::array<BuiltinRow, 95> CodePage850Rows{{
    {0x80, "&Ccedil;"}, {0x81, "&uuml;"},   {0x82, "&eacute;"}, {0x83, "&acirc;"},
    {0x84, "&auml;"},   {0x85, "&agrave;"}, {0x86, "&aring;"},  {0x87, "&ccedil;"},
    {0x88, "&ecirc;"},  {0x89, "&euml;"},   {0x8A, "&egrave;"}, {0x8B, "&iuml;"},
    {0x8C, "&icirc;"},  {0x8D, "&igrave;"}, {0x8E, "&Auml;"},   {0x8F, "&Aring;"},
    {0x90, "&Eacute;"}, {0x91, "&aelig;"},  {0x92, "&AElig;"},  {0x93, "&ocirc;"},
    {0x94, "&ouml;"},   {0x95, "&ograve;"}, {0x96, "&ucirc;"},  {0x97, "&ugrave;"},
    {0x98, "&yuml;"},   {0x99, "&Ouml;"},   {0x9A, "&Uuml;"},   {0x9B, "&oslash;"},
    {0x9C, "&#163;"},   {0x9D, "&Oslash;"}, {0x9E, "&#215;"},   {0xA0, "&aacute;"},
    {0xA1, "&iacute;"}, {0xA2, "&oacute;"}, {0xA3, "&uacute;"}, {0xA4, "&ntilde;"},
    {0xA5, "&Ntilde;"}, {0xA6, "&#170;"},   {0xA7, "&#186;"},   {0xA8, "&#191;"},
    {0xA9, "&reg;"},    {0xAA, "&#172;"},   {0xAB, "&#189;"},   {0xAC, "&#188;"},
    {0xAD, "&#161;"},   {0xAE, "&#171;"},   {0xAF, "&#187;"},   {0xB5, "&Aacute;"},
    {0xB6, "&Acirc;"},  {0xB7, "&Agrave;"}, {0xB8, "&copy;"},   {0xBD, "&#162;"},
    {0xBE, "&#165;"},   {0xC6, "&atilde;"}, {0xC7, "&Atilde;"}, {0xCF, "&#164;"},
    {0xD0, "&eth;"},    {0xD1, "&ETH;"},    {0xD2, "&Ecirc;"},  {0xD3, "&Euml;"},
    {0xD4, "&Egrave;"}, {0xD6, "&Iacute;"}, {0xD7, "&Icirc;"},  {0xD8, "&Iuml;"},
    {0xDD, "&#166;"},   {0xDE, "&Igrave;"}, {0xE0, "&Oacute;"}, {0xE1, "&szlig;"},
    {0xE2, "&Ocirc;"},  {0xE3, "&Ograve;"}, {0xE4, "&otilde;"}, {0xE5, "&Otilde;"},
    {0xE6, "&#181;"},   {0xE7, "&thorn;"},  {0xE8, "&THORN;"},  {0xE9, "&Uacute;"},
    {0xEA, "&Ucirc;"},  {0xEB, "&Ugrave;"}, {0xEC, "&yacute;"}, {0xED, "&Yacute;"},
    {0xEE, "&#175;"},   {0xEF, "&#180;"},   {0xF0, "&#173;"},   {0xF1, "&#177;"},
    {0xF3, "&#190;"},   {0xF4, "&#182;"},   {0xF5, "&#167;"},   {0xF6, "&#247;"},
    {0xF7, "&#184;"},   {0xF8, "&#176;"},   {0xF9, "&#168;"},   {0xFA, "&#183;"},
    {0xFB, "&#185;"},   {0xFC, "&#179;"},   {0xFD, "&#178;"},
}};

// A row's field holds 9 characters and the NUL; the built-in texts stay within 8.
constexpr std::size_t TextLimit = std::tuple_size_v<decltype(EntityEntry::text)> - 1;
constexpr std::size_t BuiltinTextLimit = 8;

template <typename Rows, typename TextOf>
constexpr bool texts_fit(const Rows& rows, TextOf text_of) {
  for (const auto& row : rows) {
    const std::string_view text = text_of(row);
    if (text.empty() || text.size() > BuiltinTextLimit) return false;
  }
  return true;
}
static_assert(texts_fit(BasicRows, [](const BuiltinRow& row) { return row.text; }));
static_assert(texts_fit(CodePage850Rows, [](const BuiltinRow& row) { return row.text; }));
static_assert(texts_fit(Latin1Names, [](std::string_view name) { return name; }));

// --- Table rows ---

// The number of rows before the end marker (all of them when there is none).
std::size_t used_rows(const EntityTable& table) {
  std::size_t used = 0;
  while (used < table.size() && table[used].code != 0) ++used;
  return used;
}

void set_text(EntityEntry& entry, std::string_view text) {
  assert(text.size() <= TextLimit);
  entry.text.fill('\0');
  std::copy(text.begin(), text.end(), entry.text.begin());
}

std::string_view text_of(const EntityEntry& entry) {
  const auto end = std::find(entry.text.begin(), entry.text.begin() + TextLimit, '\0');
  return {entry.text.data(), static_cast<std::size_t>(end - entry.text.begin())};
}

// Puts a row at position used and the end marker behind it when there is room for one.
void append_row(EntityTable& table, std::size_t& used, unsigned char code, std::string_view text) {
  assert(used < table.size());
  table[used].code = code;
  set_text(table[used], text);
  ++used;
  if (used < table.size()) table[used] = EntityEntry{};
}

// A mapping replaces the text of the first row that already carries the byte, so a later ini
// line wins over an earlier one and over the built-in row; a byte without a row gets a new row
// at the end. A full table takes no new rows.
void map_byte(EntityTable& table, unsigned char code, std::string_view text) {
  std::size_t used = used_rows(table);
  for (std::size_t i = 0; i < used; ++i) {
    if (table[i].code == code) {
      set_text(table[i], text);
      return;
    }
  }
  if (used < table.size()) append_row(table, used, code, text);
}

// --- Ini file ---

// An ini line is read in pieces of at most this many characters, each handled as a line.
constexpr std::size_t IniPieceLimit = 255;

// Only this much of an ini file is read: far more than 256 mappings take, and a bound on the
// time a stray huge file can cost every run.
constexpr std::size_t IniByteLimit = std::size_t{1} << 20;

// Reads the next piece of the ini file into piece: up to and including a line end, at most
// IniPieceLimit characters, "\r\n" taken as "\n". False once nothing is left.
bool read_ini_piece(std::FILE* ini, std::string& piece) {
  piece.clear();
  while (piece.size() < IniPieceLimit) {
    int c = std::getc(ini);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(ini);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, ini);
      }
    }
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

// "x &times;\n" maps x to "&times;"; "#..." and " ..." are comments. The text runs from the
// third character to the first space or the line end, and only its first 9 characters fit in
// a row. "x \n" maps x to nothing, which deletes it from the page. A line in any other shape,
// a "<" to map, or a NUL byte (the end marker's code) adds nothing.
void apply_ini_line(std::string_view line, EntityTable& table) {
  if (line.size() < 2 || line[1] != ' ') return;
  const char first = line[0];
  if (first == '#' || first == ' ' || first == '<' || first == '\0') return;
  std::string_view text = line.substr(2);
  text = text.substr(0, text.find_first_of(" \n"));
  text = text.substr(0, TextLimit);
  map_byte(table, static_cast<unsigned char>(first), text);
}

// --- Searching for replaced bytes ---

// The reserved characters; every code page has rows for them.
constexpr std::string_view ReservedBytes = "\"&<>";

constexpr bool is_reserved(unsigned char byte) {
  return ReservedBytes.find(static_cast<char>(byte)) != std::string_view::npos;
}

std::size_t find_bytewise(const Substitution& substitution, std::string_view text, std::size_t from,
                          std::size_t end) {
  for (std::size_t k = from; k < end; ++k) {
    if (substitution.replaced[static_cast<unsigned char>(text[k])]) return k;
  }
  return end;
}

// The first of bytes in text at or after from, or text.size(). Each byte is looked for with
// memchr only as far as the nearest one found so far.
std::size_t find_first_of(std::string_view text, std::size_t from, std::string_view bytes) {
  std::size_t end = text.size();
  for (const char c : bytes) {
    const void* hit = std::memchr(text.data() + from, c, end - from);
    if (hit != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  }
  return end;
}

// True when the sixteen bytes at p hold a reserved character or a byte above 0x7F. "|" folds
// '"' onto '&' and '<' onto '>', and no other byte onto either.
bool block_may_hold_replaced(const char* p) {
  const auto block = load_block<ByteBlock>(p);
  return any_marked(((block | 0x04) == 0x26) | ((block | 0x02) == 0x3E) | (block & 0x80));
}

// Blocks that cannot hold a replaced byte are passed over; the last block of a text may
// overlap the one before it.
std::size_t find_in_blocks(const Substitution& substitution, std::string_view text,
                           std::size_t from) {
  const std::size_t n = text.size();
  if (n < BlockSize) return find_bytewise(substitution, text, from, n);
  std::size_t k = from;
  while (k < n) {
    const std::size_t block = std::min(k, n - BlockSize);
    if (block_may_hold_replaced(text.data() + block)) {
      const std::size_t hit = find_bytewise(substitution, text, k, block + BlockSize);
      if (hit < block + BlockSize) return hit;
    }
    k = block + BlockSize;
  }
  return n;
}

// --- Preparing the substitution ---

// The texts of one byte are gathered in table order, so two rows for a byte give both texts,
// the first row's first.
void gather_texts(const EntityTable& table, Substitution& substitution) {
  const std::size_t used = used_rows(table);
  substitution.replaced.fill(false);
  substitution.offset.fill(0);
  substitution.length.fill(0);
  substitution.texts.clear();
  for (std::size_t i = 0; i < used; ++i) substitution.replaced[table[i].code] = true;
  for (std::size_t code = 1; code < substitution.replaced.size(); ++code) {
    if (!substitution.replaced[code]) continue;
    const std::size_t start = substitution.texts.size();
    for (std::size_t i = 0; i < used; ++i) {
      if (table[i].code == code) substitution.texts.append(text_of(table[i]));
    }
    // At most 256 rows of 9 characters: every offset and length fits in 16 bits.
    substitution.offset[code] = static_cast<std::uint16_t>(start);
    substitution.length[code] = static_cast<std::uint16_t>(substitution.texts.size() - start);
  }
}

// Every byte's slot holds its text, or the byte itself when it has no row. Texts longer than a
// slot (several rows for one byte) leave slots_fit false.
void fill_slots(Substitution& substitution) {
  substitution.slots_fit = true;
  for (std::size_t code = 0; code < substitution.slots.size(); ++code) {
    Substitution::Slot& slot = substitution.slots[code];
    slot.fill('\0');
    if (!substitution.replaced[code]) {
      slot[0] = static_cast<char>(code);
      substitution.slot_length[code] = 1;
      continue;
    }
    const std::size_t length = substitution.length[code];
    if (length > slot.size()) {
      substitution.slots_fit = false;
      continue;
    }
    substitution.texts.copy(slot.data(), length, substitution.offset[code]);
    substitution.slot_length[code] = static_cast<std::uint8_t>(length);
  }
}

// The search that suits the rows: a few bytes, such as the reserved characters alone in a
// UTF-8 locale, are found with memchr; the reserved characters and 8-bit bytes sixteen bytes
// at a time; any others byte by byte.
void choose_search(Substitution& substitution) {
  substitution.few_bytes.clear();
  bool reserved_or_eight_bit = true;
  for (std::size_t code = 1; code < substitution.replaced.size(); ++code) {
    if (!substitution.replaced[code]) continue;
    const auto byte = static_cast<unsigned char>(code);
    if (substitution.few_bytes.size() <= FewBytesLimit) {
      substitution.few_bytes.push_back(static_cast<char>(byte));
    }
    if (byte <= 0x7F && !is_reserved(byte)) reserved_or_eight_bit = false;
  }
  if (substitution.few_bytes.size() <= FewBytesLimit) {
    substitution.search = ReplacedBytes::Few;
  } else {
    substitution.few_bytes.clear();
    substitution.search =
        reserved_or_eight_bit ? ReplacedBytes::ReservedAndEightBit : ReplacedBytes::Any;
  }
}

}  // namespace

void load_entity_table(EntityTable& table, int code_page, std::FILE* ini) {
  table = EntityTable{};
  std::size_t used = 0;
  for (const BuiltinRow& row : BasicRows) append_row(table, used, row.code, row.text);
  if (code_page == 437) {
    for (std::size_t i = 0; i < Latin1Names.size(); ++i) {
      append_row(table, used, static_cast<unsigned char>(Latin1First + i), Latin1Names[i]);
    }
  } else if (code_page == 850) {
    for (const BuiltinRow& row : CodePage850Rows) append_row(table, used, row.code, row.text);
  }
  if (ini != nullptr) read_ini_mappings(ini, table);
}

void read_ini_mappings(std::FILE* ini, EntityTable& table) {
  std::string piece;
  piece.reserve(IniPieceLimit);
  std::size_t read = 0;
  while (read < IniByteLimit && read_ini_piece(ini, piece)) {
    read += piece.size();
    apply_ini_line(piece, table);
  }
}

void prepare_substitution(const EntityTable& table, Substitution& substitution) {
  gather_texts(table, substitution);
  fill_slots(substitution);
  choose_search(substitution);
}

std::size_t find_replaced(const Substitution& substitution, std::string_view text,
                          std::size_t from) {
  switch (substitution.search) {
    case ReplacedBytes::Few: return find_first_of(text, from, substitution.few_bytes);
    case ReplacedBytes::ReservedAndEightBit: return find_in_blocks(substitution, text, from);
    case ReplacedBytes::Any: break;
  }
  return find_bytewise(substitution, text, from, text.size());
}

bool texts_hold_any_of(const Substitution& substitution, std::string_view bytes) {
  return substitution.texts.find_first_of(bytes) != std::string::npos;
}

ReplacedByteCursor start_replaced_cursor(const Substitution& substitution, std::string_view text) {
  if (substitution.search == ReplacedBytes::Few) {
    ByteLookahead few(text, substitution.few_bytes);
    const std::size_t next = few.next_at(0);
    return {&substitution, text, few, next};
  }
  return {&substitution, text, {}, find_replaced(substitution, text, 0)};
}

std::size_t find_next_replaced(ReplacedByteCursor& cursor, std::size_t from) {
  const Substitution& substitution = *cursor.substitution;
  cursor.next = substitution.search == ReplacedBytes::Few
                    ? cursor.few.next_at(from)
                    : find_replaced(substitution, cursor.text, from);
  return cursor.next;
}

namespace {

// Appends line byte by byte, each byte as its text.
void substitute_bytewise(const Substitution& substitution, std::string_view line,
                         std::string& out) {
  const char* run = line.data();
  const char* const stop = line.data() + line.size();
  for (const char* p = run; p != stop; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (!substitution.replaced[byte]) continue;
    out.append(run, p);
    out.append(substitution.texts, substitution.offset[byte], substitution.length[byte]);
    run = p + 1;
  }
  out.append(run, stop);
}

// A dense stretch is written in pieces of this many bytes, each into room made for it at once.
constexpr std::size_t DensePiece = 32;

// Writes the stretch that begins at from, a replaced byte, through whole-slot copies, piece by
// piece for as long as a piece ends near a replaced byte. Returns where the stretch ended.
std::size_t substitute_dense(const Substitution& substitution, std::string_view line,
                             std::size_t from, std::string& out) {
  constexpr std::size_t SlotSize = Substitution::SlotSize;
  const std::size_t n = line.size();
  std::size_t last_hit = from;
  std::size_t p = from;
  do {
    const std::size_t piece_end = std::min(n, p + DensePiece);
    const std::size_t old_size = out.size();
    out.resize(old_size + (piece_end - p) * SlotSize);
    char* const start = out.data() + old_size;
    char* w = start;
    for (; p < piece_end; ++p) {
      const auto byte = static_cast<unsigned char>(line[p]);
      std::memcpy(w, substitution.slots[byte].data(), SlotSize);
      w += substitution.slot_length[byte];
      if (substitution.replaced[byte]) last_hit = p;
    }
    out.resize(old_size + static_cast<std::size_t>(w - start));
  } while (p < n && p - last_hit <= DensePiece / 2);
  return p;
}

}  // namespace

// Runs without a replaced byte are found with the search that suits the rows and copied with
// one append each, and so is the text of a replaced byte on its own; from two replaced bytes
// in a row on, text dense with them is written slot by slot.
void substitute_entities(const Substitution& substitution, std::string_view line,
                         std::string& out) {
  if (!substitution.slots_fit) {
    substitute_bytewise(substitution, line, out);
    return;
  }
  const std::size_t n = line.size();
  std::size_t run = 0;
  for (std::size_t pos = find_replaced(substitution, line, 0); pos < n;
       pos = find_replaced(substitution, line, run)) {
    out.append(line.data() + run, pos - run);
    if (pos + 1 < n && substitution.replaced[static_cast<unsigned char>(line[pos + 1])]) {
      run = substitute_dense(substitution, line, pos, out);
    } else {
      const auto byte = static_cast<unsigned char>(line[pos]);
      out.append(substitution.texts, substitution.offset[byte], substitution.length[byte]);
      run = pos + 1;
    }
  }
  out.append(line.data() + run, n - run);
}

}  // namespace lumivert
