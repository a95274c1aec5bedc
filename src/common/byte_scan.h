// Fast searches through text: sixteen bytes at a time, and where the next of a few bytes lies.
// The classification and the page's line pipeline both use them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lumivert {

// Sixteen bytes as one value: GCC and Clang compile "==", "|" and "&" on it to single SSE2
// instructions on x86-64 and to plain code elsewhere. A comparison marks the lanes where it holds
// with all bits set. ByteBlock has sixteen one-byte lanes, SignedBlock the same lanes compared as
// signed bytes, PairBlock eight lanes of two bytes and WordBlock four lanes of four bytes.
using ByteBlock = unsigned char __attribute__((vector_size(16)));
using SignedBlock = signed char __attribute__((vector_size(16)));
using PairBlock = std::uint16_t __attribute__((vector_size(16)));
using WordBlock = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t BlockSize = sizeof(ByteBlock);
static_assert(sizeof(SignedBlock) == BlockSize && sizeof(PairBlock) == BlockSize &&
              sizeof(WordBlock) == BlockSize);

// The bytes at p as a Block, or as a plain word such as std::uint64_t; p needs no alignment.
template <typename Block>
Block load_block(const char* p) {
  Block block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

// The index of the first byte of word, as it lies in memory, that is not 0; 8 when none is.
inline std::size_t first_nonzero_byte(std::uint64_t word) {
  const int zeros =
      std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word);
  return static_cast<std::size_t>(zeros) / 8;
}

// True when any bit of a block of marks is set.
template <typename Block>
bool any_marked(Block marks) {
  std::array<std::uint64_t, 2> halves;
  std::memcpy(halves.data(), &marks, BlockSize);
  return (halves[0] | halves[1]) != 0;
}

// The index of the first marked byte of a block of marks, or BlockSize.
inline std::size_t first_marked(ByteBlock marks) {
  std::array<std::uint64_t, 2> halves;
  std::memcpy(halves.data(), &marks, BlockSize);
  for (std::size_t half = 0; half < halves.size(); ++half) {
    if (halves[half] != 0) return half * sizeof(std::uint64_t) + first_nonzero_byte(halves[half]);
  }
  return BlockSize;
}

// The index of the last marked byte of a block of marks, or BlockSize when none is.
inline std::size_t last_marked(ByteBlock marks) {
  std::array<std::uint64_t, 2> halves;
  std::memcpy(halves.data(), &marks, BlockSize);
  for (std::size_t half = halves.size(); half-- > 0;) {
    if (halves[half] == 0) continue;
    const int zeros = std::endian::native == std::endian::little ? std::countl_zero(halves[half])
                                                                 : std::countr_zero(halves[half]);
    return half * sizeof(std::uint64_t) + sizeof(std::uint64_t) - 1 -
           static_cast<std::size_t>(zeros) / 8;
  }
  return BlockSize;
}

// The index of the first c in text at or after from, or text.size().
inline std::size_t find_byte(std::string_view text, std::size_t from, char c) {
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? text.size()
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Where the next of a few bytes lies in a text that is read line by line. Each byte is looked
// up with memchr and looked up again only once the lines have passed it, so the text is read
// about once per byte, however many lines hold it.
struct ByteLookahead {
  static constexpr std::size_t MaxBytes = 4;

  std::string_view text;
  std::string_view bytes;  // at most MaxBytes
  std::array<std::size_t, MaxBytes> next{};
  std::size_t first = 0;  // the nearest of them

  ByteLookahead() = default;
  ByteLookahead(std::string_view text_to_search, std::string_view bytes_to_find)
      : text(text_to_search), bytes(bytes_to_find) {
    assert(bytes.size() <= MaxBytes);
    first = text.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      next[i] = find_byte(text, 0, bytes[i]);
      first = std::min(first, next[i]);
    }
  }

  // The first of the bytes at or after start, or the size of the text. Starts may only grow.
  std::size_t next_at(std::size_t start) {
    if (first < start) refresh(start);
    return first;
  }

 private:
  void refresh(std::size_t start) {
    first = text.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (next[i] < start) next[i] = find_byte(text, start, bytes[i]);
      first = std::min(first, next[i]);
    }
  }
};

// The stretch of text the language guesses pass over at once when it holds no byte of 0x80 or
// more.
constexpr std::size_t AsciiStretch = 4 * BlockSize;

// True when the AsciiStretch bytes at p are all below 0x80.
inline bool is_ascii_stretch(const char* p) {
  const auto any = load_block<ByteBlock>(p) | load_block<ByteBlock>(p + BlockSize) |
                   load_block<ByteBlock>(p + 2 * BlockSize) |
                   load_block<ByteBlock>(p + 3 * BlockSize);
  return !any_marked(any & static_cast<unsigned char>(0x80));
}

}  // namespace lumivert
