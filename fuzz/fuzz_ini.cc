// Fuzzing the ini reader: the mapping lines of an ini file added to a freshly loaded table. The
// first byte picks the code page of the built-in rows (437 fills 100 rows, so a long ini file
// meets the end of the 256-row table); the rest is the ini file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "classic/entities.h"
#include "fuzz_check.h"

namespace lumivert::fuzzing {
namespace {

constexpr std::array<int, 4> CodePages = {437, 850, 866, 1208};

// Every row's text ends with its NUL inside its 10-byte field; the used part is what lies before
// the first row with code 0.
void check_table(const EntityTable& table) {
  for (const EntityEntry& entry : table) {
    require(std::memchr(entry.text.data(), '\0', entry.text.size()) != nullptr,
            "every text is NUL-terminated within its field");
  }
}

// "<" can never be mapped by the ini file: its only rows say "&lt;", so no ini file can let a
// "<" of a document through as markup.
void check_less_than_stays_escaped(const EntityTable& table) {
  for (const EntityEntry& entry : table) {
    if (entry.code == 0) break;
    if (entry.code == '<') {
      require(std::strcmp(entry.text.data(), "&lt;") == 0, "'<' keeps its entity");
    }
  }
}

}  // namespace
}  // namespace lumivert::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivert;
  using namespace lumivert::fuzzing;
  if (size == 0) return 0;
  const int code_page = CodePages[data[0] & 3];
  std::string ini(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto table = std::make_unique<EntityTable>();
  load_entity_table(*table, code_page, nullptr);
  std::FILE* file =
      ini.empty() ? std::fopen("/dev/null", "r") : fmemopen(ini.data(), ini.size(), "r");
  require(file != nullptr, "the ini stream opens");
  read_ini_mappings(file, *table);
  std::fclose(file);
  check_table(*table);
  check_less_than_stays_escaped(*table);

  // The table as loaded is usable: every byte value substitutes without fault.
  auto substitution = std::make_unique<Substitution>();
  prepare_substitution(*table, *substitution);
  std::string all_bytes;
  for (int c = 1; c < 256; ++c) all_bytes.push_back(static_cast<char>(c));
  std::string out;
  substitute_entities(*substitution, all_bytes, out);
  // Each row adds its text (at most 9 characters) once for the one byte it carries; a byte
  // without a row is copied.
  require(out.size() <= 256 * 9 + all_bytes.size(), "each row's text appears once per byte");
  return 0;
}
