// The engine: a document's bytes to its page, either profile.
#include "engine/engine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "classic/classify.h"
#include "classic/line_reader.h"
#include "classic/structure.h"
#include "common/encoding.h"
#include "common/file.h"
#include "common/mail_start.h"
#include "common/page_name.h"
#include "common/title.h"
#include "modern/decode.h"
#include "modern/frame.h"
#include "modern/language.h"
#include "modern/render.h"

namespace lumivert {
namespace {

bool is_wide(ByteOrderMark mark) {
  return mark != ByteOrderMark::None && mark != ByteOrderMark::Utf8;
}

// A UTF-16 or UTF-32 document takes at most one code unit (the size of its mark) for each byte
// of UTF-8 it gives, and the classic page takes at most MaxDocumentBytes of those.
std::size_t wide_document_limit(ByteOrderMark mark) {
  const std::size_t unit = byte_order_mark_size(mark);
  return unit * MaxDocumentBytes + unit;
}

// How many of a document's bytes the profile can use: the classic page stops reading after
// MaxDocumentBytes (a longer document holds more lines than it takes) unless a byte-order mark
// names UTF-16 or UTF-32; the modern page refuses MaxModernDocumentBytes or more.
std::size_t input_limit(const PageOptions& options, std::string_view head) {
  if (options.html5()) return MaxModernDocumentBytes;
  const ByteOrderMark mark = find_byte_order_mark(head);
  return is_wide(mark) ? wide_document_limit(mark) : MaxDocumentBytes;
}

// The source's bytes in scratch.document, where the engine works on them in place.
Document& take_bytes(const Source& source, std::size_t limit, Scratch& scratch) {
  Document& document = scratch.document;
  const std::string_view bytes = source.bytes.substr(0, limit);
  if (bytes.data() != document.storage.data()) {
    assign_document(document, bytes);
  } else {
    document.size = bytes.size();
  }
  return document;
}

void begin_page(const Sink& sink, const Outcome& outcome) {
  if (sink.begin != nullptr) sink.begin(sink.context, outcome);
}

// Hands the rest of the page to the sink; a refused piece makes the outcome SinkRefused.
void finish_page(std::string& page, PageSink& pages, Outcome& outcome) {
  flush_page(page, pages);
  if (pages.failed) outcome.status = Status::SinkRefused;
}

// --- The classic page ---

// Loads the entity table of the document's code page, with the ini file's mappings.
void load_entities(const RunSettings& settings, int code_page, Scratch& scratch) {
  const File ini = settings.ini_path.empty() ? File() : settings.files.open(settings.ini_path);
  load_entity_table(scratch.entities, code_page, ini.get());
  prepare_substitution(scratch.entities, scratch.substitution);
}

// The code page the document's own bytes show: UTF-8 with a multi-byte sequence is 1208, any
// other byte above 0x7F makes it 437 (Latin-1), plain ASCII keeps the run's code page. A
// byte-order mark decides alone: it is dropped, and UTF-16 and UTF-32 are converted to UTF-8.
// False when the converted text is not valid in its encoding.
bool decide_code_page(Scratch& scratch, int& code_page) {
  Document& document = scratch.document;
  const ByteOrderMark mark = find_byte_order_mark(document.text());
  switch (mark) {
    case ByteOrderMark::None: {
      normalize_line_ends(document);
      const Utf8Check check = check_utf8(document.text());
      if (check == Utf8Check::MultiByte) code_page = 1208;
      if (check == Utf8Check::Invalid) code_page = 437;
      return true;
    }
    case ByteOrderMark::Utf8: {
      const std::size_t mark_size = byte_order_mark_size(mark);
      document.size -= mark_size;
      std::memmove(document.storage.data(), document.storage.data() + mark_size, document.size);
      break;
    }
    case ByteOrderMark::Utf16Le:
    case ByteOrderMark::Utf16Be:
    case ByteOrderMark::Utf32Le:
    case ByteOrderMark::Utf32Be:
      if (!transcode_to_utf8(mark, document.text(), MaxDocumentBytes, scratch.transcoded)) {
        return false;
      }
      std::swap(document, scratch.transcoded);
      break;
  }
  normalize_line_ends(document);
  code_page = 1208;
  return true;
}

Outcome convert_classic(const PageOptions& options, const RunSettings& settings,
                        const Source& source, Scratch& scratch, const Sink& sink) {
  Outcome outcome;
  outcome.code_page_unknown = !settings.locale.code_page.has_value();
  outcome.code_page = run_code_page(options, settings);
  Document& document = take_bytes(source, input_limit(options, source.bytes), scratch);
  // Line ends are looked at only once UTF-16 and UTF-32 are converted: there the bytes 0D 0A
  // may lie inside characters.
  if (settings.locale.per_document && !options.forced_code_page) {
    if (!is_wide(find_byte_order_mark(document.text()))) {
      document.size = std::min(document.size, MaxDocumentBytes);
    }
    if (!decide_code_page(scratch, outcome.code_page)) {
      outcome.status = Status::BadEncoding;
      return outcome;
    }
  } else {
    document.size = std::min(document.size, MaxDocumentBytes);
    normalize_line_ends(document);
  }
  load_entities(settings, outcome.code_page, scratch);
  const std::string_view text = scratch.document.text();
  Language& language = scratch.classic_language;
  switch (classify_lines(text, options.mail, scratch.tables, language, outcome.title)) {
    case ClassifyResult::TooLong: outcome.status = Status::TooManyLines; return outcome;
    case ClassifyResult::NotMail: outcome.status = Status::NotMail; return outcome;
    case ClassifyResult::Done: break;
  }
  if (options.force_cp866) language = Language::Russian;
  if (options.force_cp850) language = Language::Unset;
  outcome.language = language;
  assign_actions(scratch.tables);
  if (options.title) outcome.title = *options.title;
  const OpenBlocks open_blocks = check_list_nesting(scratch.tables, outcome.list_notes);
  begin_page(sink, outcome);

  std::string& page = scratch.page;
  page.clear();
  // Room for a chunk and the lines that overshoot it, so the page never grows by copying.
  page.reserve(2 * PageChunk);
  write_page_start(page, outcome.title, language, settings.date, outcome.code_page,
                   options.body_line);
  PageSink pages{sink.context, sink.write};
  const BodySource body{text,           scratch.tables, scratch.substitution,
                        scratch.images, settings.files, options.smart_anchors};
  render_classic_body(body, scratch.render, page, pages);
  write_page_end(page, open_blocks.preformatted, open_blocks.list_depth, options.address_section,
                 options.closing_line);
  finish_page(page, pages, outcome);
  return outcome;
}

// --- The modern page ---

// The encoding of documents that are neither marked nor UTF-8: the one /p, /r or --charset
// chose, else the locale's when it is a single-byte one, else Windows-1252, which holds Latin-1.
const char* fallback_charset(const PageOptions& options, const RunSettings& settings) {
  if (!options.forced_charset.empty()) return options.forced_charset.data();
  if (!settings.locale.per_document && !settings.locale.charset.empty()) {
    return settings.locale.charset.c_str();
  }
  return "WINDOWS-1252";
}

// The document read as UTF-8: its own bytes when they are that already (less the "\r" of each
// "\r\n"), else decoded into scratch.decoded, and the bytes read are let go: no more than one
// copy of a document is held while its structure is found and its page written.
std::string_view modern_text(const PageOptions& options, const RunSettings& settings,
                             Scratch& scratch) {
  Document& document = scratch.document;
  if (is_decoded_utf8(document.text())) {
    normalize_line_ends(document);
    return document.text();
  }
  // A locale's character set that iconv does not know leaves Windows-1252.
  if (!decode_to_utf8(document.text(), fallback_charset(options, settings), scratch.decoded)) {
    decode_to_utf8(document.text(), "WINDOWS-1252", scratch.decoded);
  }
  document = Document();
  return scratch.decoded;
}

// A mail's body: what follows the first empty line.
std::string_view mail_body(std::string_view mail) {
  const std::size_t end = mail.find("\n\n");
  return end == std::string_view::npos ? std::string_view() : mail.substr(end + 2);
}

bool has_visible_character(std::string_view text) {
  return text.find_first_not_of(" \t\n") != std::string_view::npos;
}

// --title's text, else the title the structure pass found, else the input's name.
std::string modern_title(const PageOptions& options, std::string_view found,
                         std::string_view input_name) {
  if (options.title && has_visible_character(*options.title)) return valid_utf8(*options.title);
  if (has_visible_character(found)) return valid_utf8(found);
  const std::string_view name = input_name.substr(final_component_start(input_name));
  return name.empty() || name == "-" ? "Untitled" : valid_utf8(name);
}

Outcome convert_modern(const PageOptions& options, const RunSettings& settings,
                       const Source& source, Scratch& scratch, const Sink& sink) {
  Outcome outcome;
  outcome.code_page = 1208;
  // A document that fills the reader's limit may go on past it: it is too long, not cut.
  if (source.bytes.size() >= MaxModernDocumentBytes) {
    outcome.status = Status::TooManyBytes;
    return outcome;
  }
  take_bytes(source, MaxModernDocumentBytes, scratch);
  const std::string_view document = modern_text(options, settings, scratch);
  // As on the classic page, a file whose first line does not mark it as a mail is passed over.
  if (options.mail && !is_mail_start(document.substr(0, document.find('\n')))) {
    outcome.status = Status::NotMail;
    return outcome;
  }
  DocumentBlocks& blocks = scratch.blocks;
  if (!find_blocks(document, options.mail, blocks)) {
    outcome.status = Status::TooManyBytes;
    return outcome;
  }
  outcome.language = guess_utf8_language(options.mail ? mail_body(document) : document);
  if (options.force_cp866) outcome.language = Language::Russian;
  if (options.force_cp850) outcome.language = Language::Unset;
  std::string found;
  if (!blocks.title_addition.empty()) {
    std::string joined(blocks.title_line);
    joined.append(blocks.title_addition);
    capture_title(joined, found);
  } else if (!blocks.title_line.empty()) {
    capture_title(blocks.title_line, found);
  }
  outcome.title = modern_title(options, found, source.name);
  begin_page(sink, outcome);

  ModernFrame frame;
  frame.title = outcome.title;
  frame.lang = !options.lang.empty()                   ? std::string_view(options.lang)
               : outcome.language == Language::Russian ? "ru"
                                                       : "en";
  frame.date = settings.date;
  frame.css = &options.css;
  frame.style = !options.no_style;
  frame.fragment = options.fragment;
  frame.address_section = options.address_section;
  frame.index_link = options.index_link;

  std::string& page = scratch.page;
  page.clear();
  page.reserve(2 * PageChunk);
  write_modern_start(frame, page);
  ImageLookup images{source.page_folder, scratch.modern_images, settings.files};
  // --title's text heads a page whose document has no title line of its own.
  const bool given_title = options.title && has_visible_character(*options.title);
  const std::string_view heading =
      given_title && !blocks.has_title ? std::string_view(outcome.title) : "";
  const ModernBodySource body{document, blocks, images, heading, options.toc};
  PageSink pages{sink.context, sink.write};
  render_modern_body(body, page, pages);
  write_modern_end(frame, page);
  finish_page(page, pages, outcome);
  return outcome;
}

}  // namespace

int run_code_page(const PageOptions& options, const RunSettings& settings) {
  return options.forced_code_page.value_or(settings.locale.code_page.value_or(437));
}

bool read_document_for(const PageOptions& options, std::FILE* input, Document& document) {
  if (options.html5()) return read_document_bytes(input, document, MaxModernDocumentBytes);
  if (!read_document_bytes(input, document, MaxDocumentBytes)) return false;
  // A UTF-16 or UTF-32 document cut at the classic limit goes on: it may hold fewer lines.
  const ByteOrderMark mark = find_byte_order_mark(document.text());
  if (document.size < MaxDocumentBytes || !is_wide(mark)) return true;
  return read_more_document_bytes(input, document, wide_document_limit(mark));
}

Outcome convert_document(const PageOptions& options, const RunSettings& settings,
                         const Source& source, Scratch& scratch, const Sink& sink) {
  return options.html5() ? convert_modern(options, settings, source, scratch, sink)
                         : convert_classic(options, settings, source, scratch, sink);
}

}  // namespace lumivert
