// The engine: one document's bytes in, its page out through a sink, and an outcome that says
// what happened. It prints nothing, opens no file but the ones RunSettings names, and keeps no
// state of its own: a run's settings are fixed, and each thread brings its own Scratch.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "classic/entities.h"
#include "classic/line_tables.h"
#include "classic/render.h"
#include "common/code_page.h"
#include "common/document.h"
#include "common/generator.h"
#include "common/image_probe.h"
#include "common/language.h"
#include "engine/page_options.h"
#include "modern/blocks.h"

namespace lumivert {

// What stays the same for every document of a run, and may be read from many threads at once.
struct RunSettings {
  Date date;              // the Date-Created of every page
  LocaleCodePage locale;  // the character set of the run's locale
  std::string ini_path;   // the ini file of entity mappings, opened through files; empty: none
  FileFolder files;       // where the images documents name and the ini file are opened
};

// The modern page has no limit of lines or line length; a document of this many bytes or more is
// refused all the same, so that its decoded text (at most three bytes for each byte read) stays
// within the 4 GiB the structure pass can address.
constexpr std::size_t MaxModernDocumentBytes = std::size_t{1} << 30;

// Buffers and caches one thread reuses from document to document. Made without clearing (the
// line tables are written before they are read): std::make_unique_for_overwrite<Scratch>().
struct Scratch {
  Document document;      // the bytes read, worked on in place
  Document transcoded;    // a UTF-16 or UTF-32 document in UTF-8, then swapped with document
  std::string decoded;    // the document in UTF-8, for the modern page
  DocumentBlocks blocks;  // the modern page's structure
  LineTables tables;      // the classic page's line classes and actions
  EntityTable entities;
  Substitution substitution;
  // Each image name is probed once per thread. Answers hold for one run's files only.
  ImageSizes images;
  ModernImageSizes modern_images;  // the same for the modern page, by path
  std::string page;
  RenderBuffers render;
  // The classic page's language is kept from document to document, as the classic program
  // always kept it for a whole run.
  Language classic_language = Language::English;
};

enum class Status {
  Converted,     // the page went to the sink whole
  TooManyLines,  // the classic page: more than MaxLines lines; no page
  TooManyBytes,  // the modern page: MaxModernDocumentBytes or more; no page
  NotMail,       // a mail whose first line starts none; no page
  BadEncoding,   // not valid in the UTF-16 or UTF-32 its byte-order mark names; no page
  SinkRefused,   // the sink refused a piece: the page is incomplete
};

// What a conversion found and did; the caller words its messages from it.
struct Outcome {
  Status status = Status::Converted;
  int code_page = 437;             // the code page the page declares (1208: UTF-8)
  bool code_page_unknown = false;  // the locale's character set is not one the program knows
  Language language = Language::English;
  std::string title;       // the page's title
  std::string list_notes;  // the classic page's notes on list nesting, one per line
};

// Where the page goes. begin, when set, is called once before the first piece, with what the
// outcome knows by then (code page, title, notes); a refused document never reaches it.
struct Sink {
  void* context = nullptr;
  void (*begin)(void* context, const Outcome& outcome) = nullptr;
  bool (*write)(void* context, std::string_view piece) = nullptr;
};

// One document to convert.
struct Source {
  // Its bytes. They may be scratch.document's own (read_document_for reads them there), which
  // the engine then works on in place; any other bytes are copied there first.
  std::string_view bytes;
  std::string_view name;         // its name: the modern page's title when nothing gives one
  std::string_view page_folder;  // the page's folder, where its images are: "" or ending in "/"
};

// The code page of a run for documents whose bytes do not decide: the one /p, /r or --charset
// chose, else the locale's, else 437.
int run_code_page(const PageOptions& options, const RunSettings& settings);

// Reads as much of input into document as a page of options can use. False on a read error.
bool read_document_for(const PageOptions& options, std::FILE* input, Document& document);

// Converts one document into a page handed to sink.
Outcome convert_document(const PageOptions& options, const RunSettings& settings,
                         const Source& source, Scratch& scratch, const Sink& sink);

}  // namespace lumivert
