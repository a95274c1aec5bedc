// The character entity table (placeholder: no replacements).
#include "html/entities.h"

namespace lumivert {

void load_entity_table(EntityTable& table, int code_page, std::FILE* ini) {
  (void)code_page;
  // Resetting must come before the ini is read, or it would wipe what that call puts in the table.
  table = EntityTable{};
  // A null ini is allowed and leaves the table in its default state.
  if (ini) read_ini_mappings(ini, table);
}

void read_ini_mappings(std::FILE* ini, EntityTable& table) {
  (void)ini;
  (void)table;
}

void prepare_substitution(const EntityTable& table, Substitution& substitution) {
  (void)table;
  substitution = Substitution{};
}

void substitute_entities(const Substitution& substitution, std::string_view line,
                         std::string& out) {
  (void)substitution;
  // Appends, so text already in out stays.
  out.append(line);
}

}  // namespace lumivert
