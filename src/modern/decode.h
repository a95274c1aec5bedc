// Decoding for the modern page: any document's bytes become clean UTF-8, once.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

// Decodes a whole document (line ends as read) into out, replacing its contents:
// - a byte-order mark (UTF-8, UTF-16 or UTF-32) decides, and is dropped;
// - otherwise valid UTF-8 is UTF-8;
// - otherwise the bytes are in fallback, an iconv name such as "WINDOWS-1252" or "CP850".
// Invalid sequences become U+FFFD, as do noncharacters. "\r\n" and a lone "\r" become "\n".
// C0 controls other than tab, line feed and form feed are dropped, and so are DEL and the C1
// controls. A form feed stands on a line of its own: "\f\n", with a "\n" before it when it does
// not begin a line, and a "\n" right after it goes with it. A U+FEFF that would begin the result is
// dropped too, so that decoding the result again gives it unchanged. False when the fallback
// encoding is not known to iconv; out is then empty.
bool decode_to_utf8(std::string_view bytes, const char* fallback, std::string& out);

// Whether decode_to_utf8 gives bytes back as they are, but for the "\r" of each "\r\n", which
// normalize_line_ends drops in place: valid UTF-8 with no byte-order mark, lone "\r", control
// character (a form feed only on a line of its own) or noncharacter. Most documents are, and
// need no copy.
bool is_decoded_utf8(std::string_view bytes);

// text as valid UTF-8, for a title or a name: as it is when it is that, else with each invalid
// sequence replaced by U+FFFD and the controls decode_to_utf8 drops dropped. No byte-order mark
// is looked for: text is never taken for UTF-16 or UTF-32.
std::string valid_utf8(std::string_view text);

}  // namespace lumivert
