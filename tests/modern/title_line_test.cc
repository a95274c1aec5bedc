#include "modern/title_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "modern/blocks.h"

namespace lumivert {
namespace {

struct TitleCase {
  std::string_view text;
  std::string_view title;  // with its addition; "<heading>" for the first heading's
  bool heads;              // the title's line may head the page
  std::size_t body;        // the lines before it are passed over
};

TEST(ChooseTitle, PassesOverLinesThatAreNoTitles) {
  const TitleCase cases[] = {
      // The first line with text, as it stands, Markdown marks aside.
      {"\n  Ferry notes  \nThe boats.\n", "  Ferry notes  ", true, 0},
      {"-----\n# Ferry\n", "Ferry", true, 0},
      {"We sail at noon.\n", "We sail at noon.", true, 0},
      // An Emacs mode line at the end of the title, or on its own line; other editors' too.
      {"GNU grep NEWS                  -*- outline -*-\n\n* Changes\n", "GNU grep NEWS", true, 0},
      {"        -*- text -*-\nGNU Wget\n========\n", "GNU Wget", true, 1},
      {"-*- mode: text; coding: utf-8 -*-\n\nBoats\n", "Boats", true, 2},
      {"-- $MawkId: README,v 1.6 2019/01/29 02:05:45 tom Exp $\n-- vile:txtmode fc=78\n\n"
       "mawk -- an implementation of new/posix awk\n",
       "mawk -- an implementation of new/posix awk", true, 3},
      {"# vim: set ts=8 sw=4 :\nBoats\n", "Boats", true, 1},
      {"/* $Id$ */\nBoats\n", "Boats", true, 1},
      // A logo over the title.
      {"|Logo|\n\n=====\nFerry\n=====\n", "Ferry", true, 2},
      {"|Logo|\n\nFerry\n=====\n", "Ferry", true, 2},
      // Copyright lines: the line after them if it reads as a title, else the first heading.
      {"Copyright (C) 2003 Ferry Ltd.\n\nFerry notes\n\nText.\n", "Ferry notes", true, 2},
      {"    Copyright 1989-2018 Free Software Foundation, Inc.\n\n    Copying is permitted.\n",
       "<heading>", false, 2},
      {"Copyright (c) The Regents of the University of California.\nAll rights reserved.\n\n"
       "Redistribution and use in source and binary forms.\n",
       "<heading>", false, 3},
      {"\xC2\xA9 2020 Ferry Ltd\nBoats\n", "Boats", true, 1},
      // The line after them must stand apart, not begin a paragraph.
      {"Copyright (c) 1990 Ferry Ltd.\n\nRedistribution and use in source and binary forms\n"
       "are permitted provided that the following conditions\nare met:\n",
       "<heading>", false, 2},
      {"Copyright (c) 1990 Ferry Ltd.\n\nmawk -- an implementation of awk\nversion 1.3.4\n\n",
       "mawk -- an implementation of awk", true, 2},
      // Not copyright lines: an item "(c)", a heading that names the copyright.
      {"(c) the third case\n", "(c) the third case", true, 0},
      {"Copyright notice\n\nText.\n", "Copyright notice", true, 0},
      // A header of fields: its Title or Subject, else the line after it.
      {"\nArchive-Name: editor-faq/sed\nPosting-Frequency: irregular\nURL: http://x.org/\n\n"
       "                    THE SED FAQ\n\nCONTENTS\n",
       "THE SED FAQ", true, 4},
      {"Archive-Name: boats/faq\nSubject: Boats FAQ\n  (monthly)\n\nQ1. Why?\n", "Boats FAQ", false,
       3},
      {"Title: Ferry notes\nAuthor: Al\n\nThe boats leave at 7.\n", "Ferry notes", false, 2},
      {"Name: ferry\nVersion: 1.0\n\nThe boats leave at 7.\n", "<heading>", false, 2},
      {"From al@x.org Mon Mar  2 09:10:00 1998\nFrom: Al <al@x.org>\nSubject: Boats\n\nHi,\n",
       "Boats", false, 3},
      // One field alone, or fields not at the margin, are text.
      {"Note: the boats leave at 7.\n\nText.\n", "Note: the boats leave at 7.", true, 0},
      {"  Name: ferry\n  Version: 1.0\n", "  Name: ferry", true, 0},
      // A Debian copyright file: its upstream name, else the last part of its source.
      {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: libxml2\nSource: ftp://xmlsoft.org/libxml2/\n",
       "libxml2 copyright", false, 0},
      {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Comment: the GNU core\n utilities.\nSource: ftp://ftp.gnu.org/gnu/coreutils/\n",
       "coreutils copyright", false, 0},
      {"Format: https://x.org/1.0/\nSource: https://github.com/ferry/boats.git\n",
       "boats copyright", false, 0},
      {"Format: https://x.org/1.0/\nSource: the ferry office\n\nFiles: *\n", "", false, 0},
      // Nothing but lines passed over.
      {"-*- outline -*-\n", "<heading>", false, 1},
      {"", "", false, 0},
  };
  for (const TitleCase& c : cases) {
    DocumentBlocks blocks;
    ASSERT_TRUE(find_blocks(c.text, false, blocks));
    const TitleChoice choice = choose_title(c.text, blocks.lines, 0);
    const std::string title = choice.from_heading
                                  ? std::string("<heading>")
                                  : std::string(choice.text) + std::string(choice.addition);
    EXPECT_EQ(title, c.title) << c.text;
    EXPECT_EQ(choice.heads, c.heads) << c.text;
    EXPECT_EQ(choice.body, c.body) << c.text;
  }
}

// The page's title, as the structure pass leaves it: the first heading when the first lines
// give none; the lines passed over are paragraphs of the page, and never its <h1>.
TEST(ChooseTitle, StructurePassTakesTheFirstHeadingAndKeepsThePassedOverLines) {
  DocumentBlocks blocks;
  const std::string_view copyright =
      "Copyright (C) 2003 Ferry Ltd.\n\nPermission is granted.\n\n\nBOATS\n\nThey float.\n";
  ASSERT_TRUE(find_blocks(copyright, false, blocks));
  EXPECT_EQ(blocks.title_line, "BOATS");
  EXPECT_FALSE(blocks.has_title);
  ASSERT_FALSE(blocks.blocks.empty());
  EXPECT_EQ(blocks.blocks[0].mark, BlockMark::Paragraph);
  EXPECT_EQ(copyright.substr(blocks.blocks[1].begin, blocks.blocks[1].end - blocks.blocks[1].begin),
            "Copyright (C) 2003 Ferry Ltd.");

  const std::string_view wget = "        -*- text -*-\nGNU Wget\n========\n\nText.\n";
  ASSERT_TRUE(find_blocks(wget, false, blocks));
  EXPECT_EQ(blocks.title_line, "GNU Wget");
  EXPECT_TRUE(blocks.has_title);
  EXPECT_EQ(blocks.blocks[0].mark, BlockMark::Paragraph);
  EXPECT_EQ(blocks.blocks[3].mark, BlockMark::Heading);
  EXPECT_EQ(blocks.blocks[3].level, 1);

  // An Emacs mode line leaves the <h1> for a paragraph of its own.
  const std::string_view news = "GNU grep NEWS    -*- outline -*-\n\n* Changes\n";
  ASSERT_TRUE(find_blocks(news, false, blocks));
  EXPECT_EQ(blocks.title_line, "GNU grep NEWS");
  std::string marks;
  for (const Block& b : blocks.blocks) {
    marks += b.mark == BlockMark::Line
                 ? "[" + std::string(news.substr(b.begin, b.end - b.begin)) + "]"
                 : std::to_string(static_cast<int>(b.mark)) + " ";
  }
  EXPECT_TRUE(marks.starts_with("1 [GNU grep NEWS]2 3 [-*- outline -*-]4 ")) << marks;

  ASSERT_TRUE(find_blocks("Format: https://x.org/1.0/\nUpstream-Name: curl\n", false, blocks));
  EXPECT_EQ(blocks.title_line, "curl");
  EXPECT_EQ(blocks.title_addition, " copyright");
  EXPECT_FALSE(blocks.has_title);
}

}  // namespace
}  // namespace lumivert
