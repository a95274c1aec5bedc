// Text made safe for a page: the HTML escapes both pages write, and percent-encoding for
// addresses.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

// Appends text with "&", "<", ">" and '"' written as entities (&amp; &lt; &gt; &quot;): fit for
// text and for attribute values in double quotes alike.
void append_html_escaped(std::string_view text, std::string& out);

// Appends text with "&", "<" and ">" written as entities and '"' kept as it is: fit for text only,
// never for an attribute value.
void append_html_escaped_keeping_quotes(std::string_view text, std::string& out);

// Appends byte as "%XX", with upper-case hexadecimal digits.
void append_percent_byte(unsigned char byte, std::string& out);

// Appends text percent-encoded for an address: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
void append_percent_encoded(std::string_view text, std::string& out);

}  // namespace lumivert
