// The library in-process: every document of a folder converted from memory through
// lumivert_convert, one iteration being the whole folder, and a one-line document alone, on the
// classic and the modern page.
//   library_bench [BENCHMARK FLAGS] FOLDER
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumivert.h"

namespace {

struct Document {
  std::string name;
  std::string text;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The regular files of folder, in name order, read whole: the documents are small.
std::vector<Document> read_documents(const std::filesystem::path& folder) {
  std::vector<Document> documents;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(entry.path().c_str(), "rb"));
    if (!file) continue;
    Document document{entry.path().filename().string(), {}};
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
      document.text.append(chunk, got);
    }
    documents.push_back(std::move(document));
  }
  std::sort(documents.begin(), documents.end(),
            [](const Document& a, const Document& b) { return a.name < b.name; });
  return documents;
}

int append_page(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

// Each page goes to one string, cleared and reused, as the program reuses its page buffer.
void convert_all(benchmark::State& state, const std::vector<Document>& documents,
                 lumivert_profile profile) {
  lumivert_options options = lumivert_default_options();
  options.profile = profile;
  std::string page;
  std::size_t bytes = 0;
  std::size_t failed = 0;
  for (auto _ : state) {
    bytes = 0;
    failed = 0;
    for (const Document& document : documents) {
      page.clear();
      options.name = document.name.c_str();
      char* message = nullptr;
      if (lumivert_convert(&options, document.text.data(), document.text.size(), append_page, &page,
                           &message) != LUMIVERT_OK) {
        ++failed;
        lumivert_free(message);
      }
      benchmark::DoNotOptimize(page.data());
      bytes += document.text.size();
    }
  }
  state.counters["documents"] = static_cast<double>(documents.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The fixed cost of a call: a one-line document, made into a whole page.
void convert_one_line(benchmark::State& state, lumivert_profile profile) {
  lumivert_options options = lumivert_default_options();
  options.profile = profile;
  constexpr std::string_view Line = "Ferries leave at seven.\n";
  std::string page;
  for (auto _ : state) {
    page.clear();
    if (lumivert_convert(&options, Line.data(), Line.size(), append_page, &page, nullptr) !=
        LUMIVERT_OK) {
      state.SkipWithError("the one-line document failed");
      break;
    }
    benchmark::DoNotOptimize(page.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fputs("usage: library_bench [BENCHMARK FLAGS] FOLDER\n", stderr);
    return 2;
  }
  const std::vector<Document> documents = read_documents(argv[1]);
  if (documents.empty()) {
    std::fputs("library_bench: no documents in the folder\n", stderr);
    return 2;
  }
  benchmark::RegisterBenchmark("LibraryFolder/classic", convert_all, documents, LUMIVERT_CLASSIC)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LibraryFolder/html5", convert_all, documents, LUMIVERT_HTML5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LibraryOneLine/classic", convert_one_line, LUMIVERT_CLASSIC)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LibraryOneLine/html5", convert_one_line, LUMIVERT_HTML5)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
