// What lives for one run of the program.
#pragma once

#include <optional>
#include <string>

#include "analysis/blocks.h"
#include "analysis/line_reader.h"
#include "analysis/line_tables.h"
#include "html/entities.h"
#include "html/frame.h"
#include "html/render.h"

namespace lumivert {

struct RunState {
  Language language = Language::English;
  bool code_page_queried = false;
  std::optional<int> process_code_page;  // from the locale, asked once per run
  bool per_document_code_page = false;   // the locale lets each document's bytes decide
  std::string locale_charset;            // the locale's character set, as it names it
  int code_page = 437;                   // the code page of the document being converted
  std::string ini_path;                  // the ini file beside the executable; empty: none
  Date date;                             // the Date-Created of every page of the run
  LineTables tables;
  EntityTable entities;
  Substitution substitution;
  ImageSizes images;               // each image name is probed once per run
  ModernImageSizes modern_images;  // the same for the modern page, by path
  std::string last_output_name;    // the page a browser opens after the run; empty: none
  bool last_output_is_file = false;

  // Buffers reused from line to line and file to file.
  Document document;
  Document transcoded;    // a UTF-16 or UTF-32 document in UTF-8, then swapped with document
  std::string decoded;    // the document in UTF-8, for the modern page
  DocumentBlocks blocks;  // its structure
  std::string page;
  RenderBuffers render;
  std::string title;
  std::string diagnostics;
};

}  // namespace lumivert
