/*
 * Checks three ways of appending escaped text to a string: HTML with double quotes escaped, HTML
 * with them kept, and percent-encoding. Each row runs one input through all three, so a rule of
 * one form that slips into another shows up.
 */
#include "common/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivert {
namespace {

struct EscapeCase {
  const char* text;
  const char* escaped;          // append_html_escaped
  const char* keeping_quotes;   // append_html_escaped_keeping_quotes
  const char* percent_encoded;  // append_percent_encoded
};

TEST(Escape, EachFormChangesOnlyItsOwnBytes) {
  // Percent-encoding works byte by byte: C3 A9 is one character but becomes %C3%A9, and FF, which
  // is never valid UTF-8, becomes %FF. Both HTML forms pass these bytes through unchanged.
  const EscapeCase cases[] = {
      {"", "", "", ""},
      {"plain text", "plain text", "plain text", "plain%20text"},
      {"Q&A <b>\"x\"</b>", "Q&amp;A &lt;b&gt;&quot;x&quot;&lt;/b&gt;",
       "Q&amp;A &lt;b&gt;\"x\"&lt;/b&gt;", "Q%26A%20%3Cb%3E%22x%22%3C%2Fb%3E"},
      {"&&", "&amp;&amp;", "&amp;&amp;", "%26%26"},
      {"a-z.A_Z~09", "a-z.A_Z~09", "a-z.A_Z~09", "a-z.A_Z~09"},
      {"'%#?/", "'%#?/", "'%#?/", "%27%25%23%3F%2F"},
      {"caf\xC3\xA9\x01\x7F\xFF", "caf\xC3\xA9\x01\x7F\xFF", "caf\xC3\xA9\x01\x7F\xFF",
       "caf%C3%A9%01%7F%FF"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // What out holds already stays.
    std::string escaped = "[";
    std::string keeping_quotes = "[";
    std::string percent = "[";
    append_html_escaped(c.text, escaped);
    append_html_escaped_keeping_quotes(c.text, keeping_quotes);
    append_percent_encoded(c.text, percent);
    // For the empty input exactly the bracket must remain.
    EXPECT_EQ(escaped, std::string("[") + c.escaped);
    EXPECT_EQ(keeping_quotes, std::string("[") + c.keeping_quotes);
    EXPECT_EQ(percent, std::string("[") + c.percent_encoded);
  }
}

}  // namespace
}  // namespace lumivert
