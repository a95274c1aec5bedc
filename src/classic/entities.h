// The character entity table: which text stands in the page for single bytes of the input.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/byte_scan.h"

namespace lumivert {

// One row: a byte and its replacement text. Code 0 ends the used part of a table.
struct EntityEntry {
  unsigned char code = 0;
  std::array<char, 10> text{};  // NUL-terminated, at most 9 characters
};

using EntityTable = std::array<EntityEntry, 256>;

// Which bytes have rows: this decides how a text is searched for them.
enum class ReplacedBytes {
  Few,                  // at most FewBytesLimit bytes (a UTF-8 locale: the four reserved ones)
  ReservedAndEightBit,  // the reserved characters and bytes above 0x7F, no others
  Any,
};

constexpr std::size_t FewBytesLimit = ByteLookahead::MaxBytes;

// The replacement of every byte value, prepared from a table for fast substitution: the texts
// of all rows of one byte lie back to back in texts.
struct Substitution {
  // A slot holds the text of a byte, or the byte itself when it has no row, so that a stretch
  // dense with replaced bytes is written with one copy of a whole slot per byte.
  static constexpr std::size_t SlotSize = 16;
  using Slot = std::array<char, SlotSize>;

  std::array<bool, 256> replaced{};  // the byte has at least one row (its text may be empty)
  std::array<std::uint16_t, 256> offset{};
  std::array<std::uint16_t, 256> length{};
  std::string texts;
  std::array<Slot, 256> slots{};
  std::array<std::uint8_t, 256> slot_length{};
  bool slots_fit = false;  // every byte's text fits its slot
  ReplacedBytes search = ReplacedBytes::Any;
  std::string few_bytes;  // the bytes with rows when search is Few
};

// Fills table with the built-in rows for code_page (437: Latin-1 names, 850: its own rows,
// others: the four reserved characters only), then adds the mappings of ini when it is open.
void load_entity_table(EntityTable& table, int code_page, std::FILE* ini);

// Adds the mapping lines of an ini file to table: a byte, a space and its text. Reads the
// first mebibyte of the file at most.
void read_ini_mappings(std::FILE* ini, EntityTable& table);

// Prepares the per-byte replacements of the used rows of table, in table order.
void prepare_substitution(const EntityTable& table, Substitution& substitution);

// The index of the first byte of text at or after from that has a row, or text.size(): the
// text before it passes substitution unchanged.
std::size_t find_replaced(const Substitution& substitution, std::string_view text,
                          std::size_t from);

// True when the text of some byte holds one of bytes. The built-in texts hold no "." or ":";
// a text from the ini file may.
bool texts_hold_any_of(const Substitution& substitution, std::string_view bytes);

// Where the next byte that needs replacing lies in a text that is read line by line: each is
// found once, with the search that suits the rows, however many lines lie before it.
struct ReplacedByteCursor {
  const Substitution* substitution = nullptr;
  std::string_view text;
  ByteLookahead few;     // when few bytes have rows
  std::size_t next = 0;  // the next such byte at or after every position asked so far
};

ReplacedByteCursor start_replaced_cursor(const Substitution& substitution, std::string_view text);

// Searches the text again from from on, once the lines have passed cursor.next.
std::size_t find_next_replaced(ReplacedByteCursor& cursor, std::size_t from);

// The index of the first byte at or after from that needs replacing, or text.size(). Each
// call's from must be at least the one before. Most lines lie before the next such byte, so
// the answer is at hand without a call.
inline std::size_t next_replaced(ReplacedByteCursor& cursor, std::size_t from) {
  return cursor.next >= from ? cursor.next : find_next_replaced(cursor, from);
}

// Appends line to out with every byte replaced by its entity text.
void substitute_entities(const Substitution& substitution, std::string_view line, std::string& out);

}  // namespace lumivert
