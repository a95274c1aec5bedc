/*
 * Checks how input bytes become lines. read_document_bytes loads a stream up to a size limit,
 * normalize_line_ends turns a carriage return and line feed into a line feed, and read_line then
 * delivers pieces of at most 1023 characters. The order matters: normalizing before splitting
 * keeps a dropped carriage return from using up room in a piece. Memory streams and real files are
 * both read, and have to give the same text.
 */
#include "classic/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert {
namespace {

// Reads a whole document as the classic page takes it: at most MaxDocumentBytes, every "\r\n"
// made "\n".
bool read_document(std::FILE* input, Document& document) {
  // The limit counts raw bytes, so "\r\n" uses up two of them although one is dropped afterwards.
  // Normalizing runs even after a failed read, on whatever the document then holds.
  const bool ok = read_document_bytes(input, document, MaxDocumentBytes);
  normalize_line_ends(document);
  return ok;
}

using namespace std::string_literals;

std::vector<std::string> read_all(const std::string& text) {
  LineReader reader{text};
  std::vector<std::string> lines;
  std::string_view line;
  while (read_line(reader, line)) lines.emplace_back(line);
  return lines;
}

TEST(ReadLine, DeliversPiecesOfAtMostTheLimit) {
  const std::string a1022(1022, 'a');
  const std::string a1023(1023, 'a');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  // The limit of 1023 includes the line end: 1022 letters and the line end fit, but after 1023
  // letters the line end comes alone. A NUL drops the rest of its piece, line end included. In the
  // long line the first piece is x, the NUL and 1021 of the 1030 letters y, so 9 remain. The s
  // suffix keeps the NULs in the strings.
  const Case cases[] = {
      {"Empty", "", {}},
      {"LastLineWithoutLineEnd", "a\nb", {"a\n", "b"}},
      {"EmptyLines", "\n\n", {"\n", "\n"}},
      {"FullLineWithLineEnd", a1022 + "\n", {a1022 + "\n"}},
      {"LineEndGoesToTheNextPiece", a1023 + "\n", {a1023, "\n"}},
      {"LongLineInPieces", a1023 + a1023 + "bc\n", {a1023, a1023, "bc\n"}},
      {"NulEndsTheContent", "ab\0cd\nef\n"s, {"ab", "ef\n"}},
      {"NulFirstGivesEmptyLine", "\0\n"s, {""}},
      {"NulsInSeveralLines", "a\0b\nc\n\0\nd\0\0e\nf"s, {"a", "c\n", "", "d", "f"}},
      // The piece is measured before the NUL is looked at.
      {"NulInALongLine", "x\0"s + std::string(1030, 'y') + "\n", {"x", std::string(9, 'y') + "\n"}},
      {"LoneCarriageReturnStays", "a\rb\n", {"a\rb\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.text), c.lines);
  }
}

TEST(ReadDocument, CarriageReturnLineEndsBecomeLineEnds) {
  // "\r\n" counts as one character before the line limit applies: 1022 characters and "\r\n"
  // are one line.
  const std::string a1022(1022, 'a');
  const std::string raw = "a\r\nb\r\r\n\rc\r" + a1022 + "\r\n";
  std::string copy = raw;
  std::FILE* input = fmemopen(copy.data(), copy.size(), "r");
  ASSERT_NE(input, nullptr);
  Document document;
  EXPECT_TRUE(read_document(input, document));
  std::fclose(input);
  const std::string text(document.text());
  EXPECT_EQ(text, "a\nb\r\n\rc\r" + a1022 + "\n");
  // The third line has 3 + 1022 characters and its line end, 1026 in all, so it is delivered as
  // pieces of 1023 and 3.
  EXPECT_EQ(read_all(text),
            (std::vector<std::string>{"a\n", "b\r\n", "\rc\r" + a1022.substr(0, 1020), "aa\n"}));
}

TEST(NormalizeLineEnds, DropsOnlyTheCarriageReturnOfALineEnd) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A pair that forms by dropping a carriage return isn't reduced again: "\r\r\n" becomes "\r\n"
  // and stays so.
  const Case cases[] = {
      {"", ""},
      {"\r", "\r"},
      {"\r\n", "\n"},
      {"\n\r", "\n\r"},
      {"a\r", "a\r"},
      {"\r\r\n\r", "\r\n\r"},
      {"x\r\ny\r\nz", "x\ny\nz"},
      {"no line end", "no line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    normalize_line_ends(text);
    EXPECT_EQ(text, c.expected);
  }
}

// A regular file is read into storage of its size in one go, anything else in growing pieces;
// both give the same document, cut at the size limit, whatever the storage held before.
TEST(ReadDocument, RegularFilesAndStreamsGiveTheSameDocument) {
  std::string mixed;
  for (int i = 0; mixed.size() < 200000; ++i) mixed += i % 3 ? "line of text\r\n" : "line\n";
  std::string normalized = mixed;
  normalize_line_ends(normalized);
  // These lines hold no carriage returns, so normalizing changes nothing and the expected text is
  // simply the first MaxDocumentBytes bytes.
  std::string oversized;
  while (oversized.size() < MaxDocumentBytes + 5) oversized += std::string(1022, 'x') + "\n";
  struct Case {
    const char* name;
    std::string raw;
    std::string expected;
  };
  const Case cases[] = {
      {"Empty", "", ""},
      {"Small", "a\r\nb\n", "a\nb\n"},
      {"BeyondOnePiece", mixed, normalized},
      {"CutAtTheLimit", oversized, oversized.substr(0, MaxDocumentBytes)},
  };
  testing::ScopedTempDir dir;
  // One Document serves every read, so bytes left over from an earlier one would show up as a
  // wrong text.
  Document document;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string copy = c.raw;
    std::FILE* stream = fmemopen(copy.data(), copy.size(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(read_document(stream, document));
    std::fclose(stream);
    EXPECT_EQ(document.text(), c.expected);

    testing::write_file(dir.file("in.txt"), c.raw);
    std::FILE* file = std::fopen(dir.file("in.txt").c_str(), "r");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(read_document(file, document));
    std::fclose(file);
    EXPECT_EQ(document.text(), c.expected);
  }
}

}  // namespace
}  // namespace lumivert
