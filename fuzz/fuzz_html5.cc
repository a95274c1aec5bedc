// Fuzzing the modern page: the whole conversion of one document in memory with --html5
// --fragment, exactly as a run converts a file under the C locale, with no file and no console
// output. The page's tags must nest, and its text must hold every character of the document in
// order, white space and the markers the page turns into structure aside (fuzz/nothing_lost.h).
// The input is the document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "analysis/decode.h"
#include "fuzz_check.h"
#include "nothing_lost.h"
#include "run/convert.h"
#include "run/run_state.h"

namespace lumivert::fuzzing {
namespace {

// What the page's bytes decode as when they are neither UTF-8 nor marked: the C locale names
// no single-byte character set.
constexpr const char* FallbackCharset = "WINDOWS-1252";

// Console messages go nowhere; /dev/null is opened once per process.
std::FILE* quiet_console() {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  return sink;
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

struct Conversion {
  FileOutcome outcome = FileOutcome::Failed;
  std::string page;
};

// Converts document with a fresh run state, as a run of its own under the C locale would.
Conversion convert(const std::string& document) {
  auto state = std::make_unique_for_overwrite<RunState>();
  state->code_page_queried = true;
  state->process_code_page = 437;
  state->per_document_code_page = true;
  state->date = Date{1998, 3, 7};
  RunOptions options;
  options.html5 = true;
  options.fragment = true;

  std::FILE* input = document.empty()
                         ? std::fopen("/dev/null", "r")  // fmemopen may refuse a buffer of size 0
                         : fmemopen(const_cast<char*>(document.data()), document.size(), "r");
  require(input != nullptr, "the input stream opens");
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* output = open_memstream(&buffer, &length);
  require(output != nullptr, "the output stream opens");

  Conversion result;
  const Console console{quiet_console(), quiet_console()};
  const PageFrame frame;
  result.outcome = convert_stream(*state, options, false, input, "doc.txt", frame, output, console);
  std::fclose(input);
  std::fclose(output);
  const std::unique_ptr<char, FreeDeleter> owned(buffer);
  result.page.assign(buffer, length);
  return result;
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
  if (conversion.outcome == FileOutcome::TooLong) return 0;
  require(conversion.outcome == FileOutcome::Converted, "a document in memory is converted");

  std::string page_text;
  require_nothing_broken(read_page_markup(conversion.page, page_text),
                         "the page's tags nest, and its text escapes '<', '>' and '&'");
  std::string text;
  require(decode_to_utf8(document, FallbackCharset, text), "the document decodes");
  require_nothing_broken(find_loss(page_text, text),
                         "the page holds every character of the document, in order");
  return 0;
}
