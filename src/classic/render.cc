// The page body of the classic page: entities, then markup, then links, line by line.
#include "classic/render.h"

#include "classic/links.h"
#include "classic/markup.h"
#include "common/byte_scan.h"

namespace lumivert {

// The lines are the ones the classification read, where it noted them. Most need neither
// entities nor links: a line is substituted only when a replaced byte lies in it, and linked
// only when it holds a link mark, which markup never adds; an entity text from the ini file may.
void render_classic_body(const BodySource& source, RenderBuffers& buffers, std::string& page,
                         PageSink& output) {
  const LineTables& tables = source.tables;
  const std::string_view document = source.document;
  ReplacedByteCursor replaced = start_replaced_cursor(source.substitution, document);
  ByteLookahead link_marks(document, LinkMarks);
  const bool texts_add_marks = texts_hold_any_of(source.substitution, LinkMarks);
  for (std::size_t index = 0; index < static_cast<std::size_t>(tables.lines_read); ++index) {
    const LineAction action = tables.actions[index];
    if (action == LineAction::Skip) continue;
    const std::size_t start = tables.line_starts[index];
    const std::size_t end = start + tables.line_lengths[index];
    std::string_view text = document.substr(start, end - start);
    const bool substituted = next_replaced(replaced, start) < end;
    if (substituted) {
      buffers.converted.clear();
      substitute_entities(source.substitution, text, buffers.converted);
      text = buffers.converted;
    }
    const bool keeps_line = markup_keeps_line(action);
    const bool has_marks = link_marks.next_at(start) < end || (substituted && texts_add_marks);
    if (!has_marks) {
      if (keeps_line) {
        page.append(text);
      } else {
        apply_markup(text, action, page);
      }
    } else if (keeps_line) {
      link_line(text, source.smart_anchors, source.images, source.image_folder, page);
    } else {
      buffers.marked.clear();
      apply_markup(text, action, buffers.marked);
      link_line(buffers.marked, source.smart_anchors, source.images, source.image_folder, page);
    }
    if (page.size() >= PageChunk) flush_page(page, output);
  }
}

}  // namespace lumivert
