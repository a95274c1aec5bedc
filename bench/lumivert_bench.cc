// Micro-benchmarks of the passes on realistic documents made in memory.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "classic/classify.h"
#include "classic/entities.h"
#include "classic/line_reader.h"
#include "classic/links.h"
#include "classic/markup.h"
#include "classic/structure.h"
#include "common/encoding.h"
#include "engine/engine.h"
#include "modern/autolink.h"
#include "modern/decode.h"

namespace lumivert {
namespace {

// Times the conversion passes one by one and then together, on text built in memory, so no run
// reads a document from disk. Seeded word picks make one plain prose text, and the URL, Latin-1
// and decoding texts come from the same generator; each is built on first use and kept in a
// function-local static. The benchmarks take their text by reference, loop over it and report
// bytes of input per second, or lines for the action pass. Passes that work on single lines share
// one reading loop, so their figures include the cost of splitting the text.
constexpr std::array<std::string_view, 24> Words = {
    "the",    "ferry", "crossed",   "harbour", "in",      "morning", "and",    "passengers",
    "waited", "on",    "pier",      "while",   "engines", "were",    "tested", "for",
    "winter", "a",     "timetable", "of",      "boats",   "left",    "every",  "hour"};

// About size bytes of wrapped prose in paragraphs, with a heading now and then, a short list and
// a small table; with urls, every tenth line carries an address.
std::string make_document(std::size_t size, bool urls) {
  // The fixed seed gives the same text on every run. The standard fixes the output of mt19937 but
  // not that of its distributions, so taking the remainder also keeps the words the same across
  // standard libraries.
  std::mt19937 random(42);
  std::string text = "Harbour ferry report\n\n";
  std::string line;
  int lines = 0;
  // The size is tested only between lines, so the text ends at or a little past size and never in
  // the middle of a line.
  while (text.size() < size) {
    line.clear();
    // A line stops growing once it holds 68 characters. The longest word has 10, so a line of 67
    // can still become 67 + 1 + 10 = 78.
    while (line.size() < 68) {
      if (!line.empty()) line.push_back(' ');
      line.append(Words[random() % Words.size()]);
    }
    // Tested before the count goes up, so the 4th, 14th and 24th lines get the addresses. No
    // random number is drawn here, so the words before them match those of the plain text.
    if (urls && lines % 10 == 3)
      line.append(" see www.example.org/timetable.html or mail office@example.com.");
    text.append(line).push_back('\n');
    ++lines;
    if (lines % 7 == 0) text.append("\n");
    if (lines % 60 == 0)
      text.append("\n\nTimetable\n\n- north pier\n- island line\n- night crossing\n\n");
    if (lines % 90 == 0)
      text.append("\n    Route      July    August\n    North        41        47\n\n");
  }
  return text;
}

const std::string& prose() {
  static const std::string text = make_document(360 * 1024, false);
  return text;
}

const std::string& url_dense() {
  static const std::string text = make_document(360 * 1024, true);
  return text;
}

// The prose with Latin-1 accents and Windows line ends, as a Western European editor writes
// it: every line has a carriage return to drop and most hold 8-bit characters.
const std::string& latin1_crlf() {
  static const std::string text = [] {
    std::string converted;
    for (const char c : prose()) {
      if (c == '\n') {
        // A line feed becomes two bytes, while each accented letter below stays one, so the text
        // grows by exactly one byte per line.
        converted += "\r\n";
      } else {
        converted += c == 'e' ? '\xE9' : c;
      }
    }
    return converted;
  }();
  return text;
}

// About a megabyte of the prose with each letter in from replaced by its text in to: national
// characters in UTF-8 or in a code page.
std::string replace_letters(std::string_view from, std::initializer_list<std::string_view> to) {
  std::string text;
  for (const char c : make_document(1024 * 1024, false)) {
    const std::size_t at = from.find(c);
    if (at == std::string_view::npos) {
      text += c;
    } else {
      // The position in from is the index in to: in the Cyrillic call 'c' is at 2 and takes the
      // third entry. The index is unchecked, so to needs at least as many entries as from has
      // letters. Capitals and other unlisted characters pass through unchanged.
      text += to.begin()[at];
    }
  }
  return text;
}

// The documents of the decoding benchmarks, about a megabyte each: 0 ASCII prose, 1 the prose
// with Western European accents in UTF-8 (one letter in ten), 2 the prose in Cyrillic UTF-8
// (most letters two bytes), 3 the accented prose in Windows-1252.
const std::string& decode_input(std::int64_t kind) {
  // The first call builds all four texts, whichever kind it asks for, so callers fetch their text
  // before the timed loop.
  static const std::array<std::string, 4> texts = {
      make_document(1024 * 1024, false),
      replace_letters("ea", {"\xC3\xA9", "\xC3\xA4"}),
      replace_letters("abcdefghijklmnoprstuvwy",
                      {"\xD0\xB0", "\xD0\xB1", "\xD1\x86", "\xD0\xB4", "\xD0\xB5", "\xD1\x84",
                       "\xD0\xB3", "\xD1\x85", "\xD0\xB8", "\xD0\xB9", "\xD0\xBA", "\xD0\xBB",
                       "\xD0\xBC", "\xD0\xBD", "\xD0\xBE", "\xD0\xBF", "\xD1\x80", "\xD1\x81",
                       "\xD1\x82", "\xD1\x83", "\xD0\xB2", "\xD1\x88", "\xD1\x8B"}),
      replace_letters("ea", {"\xE9", "\xE4"}),
  };
  // A kind outside 0 to 3 throws; a negative one turns into a huge index and throws too.
  return texts.at(static_cast<std::size_t>(kind));
}

// The floor of the decoding benchmarks: copying the same bytes.
void BM_Memcpy(benchmark::State& state) {
  const std::string& text = decode_input(state.range(0));
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_CheckUtf8(benchmark::State& state) {
  const std::string& text = decode_input(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(check_utf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
// Kind 3 is not run here: its single bytes E9 and E4 stand without continuation bytes, so it is
// not valid UTF-8.
BENCHMARK(BM_CheckUtf8)->Arg(0)->Arg(1)->Arg(2);

void BM_DecodeToUtf8(benchmark::State& state) {
  const std::string& text = decode_input(state.range(0));
  std::string out;
  for (auto _ : state) {
    // The named encoding applies only to a document that is not UTF-8, which here is kind 3.
    benchmark::DoNotOptimize(decode_to_utf8(text, "WINDOWS-1252", out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeToUtf8)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_ClassifyLines(benchmark::State& state) {
  auto tables = std::make_unique<LineTables>();
  for (auto _ : state) {
    Language language = Language::English;
    std::string title;
    benchmark::DoNotOptimize(classify_lines(prose(), false, *tables, language, title));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(prose().size()));
}
BENCHMARK(BM_ClassifyLines);

void BM_AssignActions(benchmark::State& state) {
  auto tables = std::make_unique<LineTables>();
  Language language = Language::English;
  std::string title;
  // Classified once, outside the timing: the loop needs filled tables, and the item count below
  // reads line_count from them.
  classify_lines(prose(), false, *tables, language, title);
  for (auto _ : state) {
    assign_actions(*tables);
    std::string diagnostics;
    benchmark::DoNotOptimize(check_list_nesting(*tables, diagnostics));
  }
  state.SetItemsProcessed(state.iterations() * tables->line_count);
}
BENCHMARK(BM_AssignActions);

// Runs step on each line of text, with out empty at every call. The step is a template parameter,
// so the compiler can inline it.
template <typename Step>
void per_line(benchmark::State& state, const std::string& text, Step step) {
  std::string out;
  for (auto _ : state) {
    // A new reader per iteration starts again at the top of the text; a used one would have no
    // lines left.
    LineReader reader{text};
    std::string_view line;
    while (read_line(reader, line)) {
      out.clear();
      step(line, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_SubstituteEntities(benchmark::State& state) {
  EntityTable table{};
  // The table must be loaded before the substitution is prepared from it, and both happen once,
  // outside the timing.
  load_entity_table(table, 437, nullptr);
  Substitution substitution;
  prepare_substitution(table, substitution);
  per_line(state, prose(), [&](std::string_view line, std::string& out) {
    substitute_entities(substitution, line, out);
  });
}
BENCHMARK(BM_SubstituteEntities);

void BM_ApplyMarkup(benchmark::State& state) {
  per_line(state, prose(), [](std::string_view line, std::string& out) {
    // Every line is handled as a paragraph line, headings and table rows included, so the other
    // actions are not measured.
    apply_markup(line, LineAction::Paragraph, out);
  });
}
BENCHMARK(BM_ApplyMarkup);

void BM_LinkLineProse(benchmark::State& state) {
  ImageSizes images;
  const FileFolder here;
  // The prose has no '.', ':' or '@', so this is the cost of looking through lines that hold no
  // address.
  per_line(state, prose(), [&](std::string_view line, std::string& out) {
    link_line(line, false, images, here, out);
  });
}
BENCHMARK(BM_LinkLineProse);

void BM_LinkLineUrlDense(benchmark::State& state) {
  ImageSizes images;
  const FileFolder here;
  per_line(state, url_dense(), [&](std::string_view line, std::string& out) {
    link_line(line, false, images, here, out);
  });
}
BENCHMARK(BM_LinkLineUrlDense);

// The modern page's recognizer escapes as it links, so it stands for both passes above.
void BM_AutolinkProse(benchmark::State& state) {
  ModernImageSizes sizes;
  const FileFolder here;
  ImageLookup images{"", sizes, here};
  per_line(state, prose(),
           [&](std::string_view line, std::string& out) { append_linked_text(line, images, out); });
}
BENCHMARK(BM_AutolinkProse);

void BM_AutolinkUrlDense(benchmark::State& state) {
  ModernImageSizes sizes;
  const FileFolder here;
  ImageLookup images{"", sizes, here};
  per_line(state, url_dense(),
           [&](std::string_view line, std::string& out) { append_linked_text(line, images, out); });
}
BENCHMARK(BM_AutolinkUrlDense);

void BM_WholeConversion(benchmark::State& state) {
  const std::string& text = state.range(0) == 2   ? latin1_crlf()
                            : state.range(0) == 1 ? url_dense()
                                                  : prose();
  const auto scratch = std::make_unique<Scratch>();
  RunSettings settings;
  settings.locale.code_page = 437;
  const PageOptions options;
  // The sink accepts every piece and drops it, so neither storing nor writing the page is timed.
  const Sink sink{nullptr, nullptr, [](void*, std::string_view) { return true; }};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        convert_document(options, settings, Source{text, "bench", {}}, *scratch, sink));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_WholeConversion)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace lumivert

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
