// The two line tables shared by the analysis passes and the line loop, and the run-wide language.
#pragma once

#include <array>
#include <cstdint>

#include "common/language.h"

namespace lumivert {

// A document may hold at most this many lines; the action table has one entry more, for the
// virtual line after the last one.
constexpr int MaxLines = 8192;

enum class LineClass : std::int16_t {
  Blank = 0,
  Rule = 1,
  Text = 2,
  Preformatted = 3,
  Bullet = 4,
  Numbered = 5,
  Short = 6,
};

enum class LineAction : std::int16_t {
  None = -1,
  Skip = 0,
  Paragraph = 1,
  Title = 2,
  Centered = 3,
  ListClose = 5,
  ListItem = 6,
  PreContinue = 7,
  HorizontalRule = 8,
  PreOpen = 9,
  PreClose = 10,
  CenteredTitle = 12,
  ListOpen = 14,
  Heading = 15,
};

// Entries past the current document's line count are left over from earlier documents (or
// were never written) and mean nothing: every lookup outside 0..n-1 treats the line as blank.
// The tables are not cleared when made, which spares every start-up writing 80 KB.
struct LineTables {
  std::array<LineClass, MaxLines> classes;
  std::array<LineAction, MaxLines + 1> actions;
  // Where the lines the first pass read lie in the document, so that the second pass takes the
  // very same lines without searching for their ends again. One more line than the limit is
  // read to decide a refusal.
  std::array<std::uint32_t, MaxLines + 1> line_starts;
  std::array<std::uint16_t, MaxLines + 1> line_lengths;
  int lines_read = 0;
  int line_count = 0;  // class entries of the current document: n
};

// How a document leaves its blocks open at its end, for the end of the page to close them.
struct OpenBlocks {
  int list_depth = 0;
  bool preformatted = false;
};

}  // namespace lumivert
