// Fuzzing the modern page: the whole conversion of one document in memory with --html5
// --fragment, exactly as a run converts a file under the C locale, with no file and no console
// output. The page's tags must nest, and its text must hold every character of the document in
// order, white space and the markers the page turns into structure aside (fuzz/nothing_lost.h);
// the running header and footer of a manual page, which are no content of it, may go too.
// A document whose first line marks it as a mail (a mail folder of one message or many) is
// converted again in mail mode, whose page must nest its tags too (it leaves header fields out).
// The input is the document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mail_start.h"
#include "engine/engine.h"
#include "fuzz_check.h"
#include "modern/decode.h"
#include "modern/manual_page.h"
#include "modern/text_lines.h"
#include "nothing_lost.h"

namespace lumivert::fuzzing {
namespace {

// What the page's bytes decode as when they are neither UTF-8 nor marked: the C locale names
// no single-byte character set.
constexpr const char* FallbackCharset = "WINDOWS-1252";

bool append_piece(void* context, std::string_view piece) {
  static_cast<std::string*>(context)->append(piece);
  return true;
}

struct Conversion {
  Status status = Status::Converted;
  std::string page;
};

// Converts document with a fresh scratch, as a run of its own under the C locale would.
Conversion convert(const std::string& document, bool mail = false) {
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  RunSettings settings;
  settings.locale.code_page = 437;
  settings.locale.per_document = true;
  settings.date = Date{1998, 3, 7};
  PageOptions options;
  options.profile = Profile::Html5;
  options.fragment = true;
  options.mail = mail;
  Conversion result;
  const Sink sink{&result.page, nullptr, append_piece};
  result.status =
      convert_document(options, settings, Source{document, "doc.txt", {}}, *scratch, sink).status;
  return result;
}

// The lines the page may leave out whole: a manual page's running header and footer.
std::vector<std::size_t> running_lines(const std::string& text) {
  std::vector<TextLine> lines;
  if (!scan_text_lines(text, 0, lines)) return {};
  const ManualPage page = find_manual_page(text, lines, 0);
  if (!page.found) return {};
  return {page.header, page.footer};
}

// Aborts with what is broken, when anything is.
void require_nothing_broken(const std::string& broken, const char* property) {
  if (broken.empty()) return;
  std::fprintf(stderr, "%s\n", broken.c_str());
  require(false, property);
}

}  // namespace
}  // namespace lumivert::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivert;
  using namespace lumivert::fuzzing;
  const std::string document(reinterpret_cast<const char*>(data), size);
  const Conversion conversion = convert(document);
  if (conversion.status == Status::TooManyBytes) return 0;
  require(conversion.status == Status::Converted, "a document in memory is converted");

  std::string page_text;
  require_nothing_broken(read_page_markup(conversion.page, page_text),
                         "the page's tags nest, and its text escapes '<', '>' and '&'");
  std::string text;
  require(decode_to_utf8(document, FallbackCharset, text), "the document decodes");
  require_nothing_broken(find_loss(page_text, text, running_lines(text)),
                         "the page holds every character of the document, in order");

  if (!is_mail_start(document.substr(0, document.find('\n')))) return 0;
  // The decoded first line may be shorter (a lone carriage return ends a line).
  const Conversion mail = convert(document, true);
  if (mail.status == Status::NotMail) return 0;
  require(mail.status == Status::Converted, "a mail in memory is converted");
  std::string mail_text;
  require_nothing_broken(read_page_markup(mail.page, mail_text),
                         "the mail's page nests its tags, and its text escapes '<', '>' and '&'");
  return 0;
}
