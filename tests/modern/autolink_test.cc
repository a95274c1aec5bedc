/*
 * Checks the HTML that append_linked_text writes for plain text: addresses and page names become
 * links, names of existing image files become images, and the rest is copied with "&", "<" and ">"
 * escaped. Most tests go through the two linked() helpers, which build a new lookup for one call
 * and return the whole output, so text around a link is compared too. A table covers single rules
 * by example, while loops shift addresses and odd bytes through many positions. The image tests
 * either write real files into a temporary folder or put sizes into the store before the lookup
 * runs.
 */
#include "modern/autolink.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace lumivert {
namespace {

// One row of the table. The views own nothing, so they must point at text that outlives the tests,
// as the string literals in Cases do.
struct AutolinkCase {
  // Becomes part of the test's name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores; GoogleTest rejects other names when the program starts.
  std::string_view name;
  std::string_view input;
  // The complete output, not a fragment: a row also fails when the text before or behind a link
  // changes.
  std::string_view expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AutolinkCase. Without it a failure would dump the raw contents of the struct instead of the
// row's name.
void PrintTo(const AutolinkCase& c, std::ostream* os) {
  *os << c.name;
}

// Links text with image names looked up in folder.
std::string linked(std::string_view text, const std::string& folder) {
  // A new store for each call. Answers about a path are remembered in it, so sharing one between
  // calls could hide a file that a test writes later.
  ModernImageSizes sizes;
  const FileFolder here;
  // The folder is put directly in front of a name, so it must end in a slash: "pics/" and "x.png"
  // give "pics/x.png".
  ImageLookup images{folder, sizes, here};
  std::string out;
  append_linked_text(text, images, out);
  return out;
}

// Links text with image names looked up in a fresh, empty folder: no image exists.
std::string linked(std::string_view text) {
  // A named local, so that the folder's object lives until the inner call has returned its string.
  const testing::ScopedTempDir dir;
  // Passing a real but empty folder makes an image name such as "logo.gif" fail the lookup on its
  // own merits, not because of files that happen to lie in the current folder.
  return linked(text, dir.path() + "/");
}

constexpr AutolinkCase Cases[] = {
    // Text without addresses: only "&", "<" and ">" change.
    {"Empty", "", ""},
    {"PlainLine", "the ferry left at noon\n", "the ferry left at noon\n"},
    {"Escapes", "a < b & c > d \"q\" 'r'\n", "a &lt; b &amp; c &gt; d \"q\" 'r'\n"},
    {"EntityTextIsEscaped", "&amp; &lt;\n", "&amp;amp; &amp;lt;\n"},
    {"SentenceDotsAndColons", "Note: it ends. Done.\n", "Note: it ends. Done.\n"},

    // Bare domains and look-alikes stay text.
    {"BareDomainUpper", "run COMMAND.COM or ASP.NET\n", "run COMMAND.COM or ASP.NET\n"},
    {"BareDomain", "see example.org.\n", "see example.org.\n"},
    {"Abbreviations", "e.g. 3.14 v1.2.3 U.S.A.\n", "e.g. 3.14 v1.2.3 U.S.A.\n"},
    {"FileName", "edit config.txt\n", "edit config.txt\n"},
    {"SchemeAlone", "use https:// or www. here\n", "use https:// or www. here\n"},
    {"SingleLabelHost", "http://localhost:8080/\n", "http://localhost:8080/\n"},
    {"WwwWithoutADot", "www.example\n", "www.example\n"},
    {"WwwNotAtAStart", "xwww.example.org\n", "xwww.example.org\n"},
    {"SchemeNotAtAStart", "xhttp://example.org\n", "xhttp://example.org\n"},
    {"NoStartAfterGreaterThan", "a>http://example.org\n", "a&gt;http://example.org\n"},
    {"UnderscoreInLastSegments", "www.example.my_org www.my_x.org\n",
     "www.example.my_org www.my_x.org\n"},
    {"EmptySegment", "http://example..org\n", "http://example..org\n"},
    {"UserInfo", "https://user.name@example.org/\n", "https://user.name@example.org/\n"},

    // Schemes and www.
    {"Http", "see http://example.org/ now\n",
     "see <a href=\"http://example.org/\">http://example.org/</a> now\n"},
    {"Https", "https://example.org", "<a href=\"https://example.org\">https://example.org</a>"},
    {"Ftp", "ftp://ftp.example.org/pub/\n",
     "<a href=\"ftp://ftp.example.org/pub/\">ftp://ftp.example.org/pub/</a>\n"},
    {"Www", "Visit www.commonmark.org/help for more\n",
     "Visit <a href=\"https://www.commonmark.org/help\">www.commonmark.org/help</a> for more\n"},
    {"UpperCase", "HTTP://EXAMPLE.ORG WWW.IBM.COM\n",
     "<a href=\"HTTP://EXAMPLE.ORG\">HTTP://EXAMPLE.ORG</a> "
     "<a href=\"https://WWW.IBM.COM\">WWW.IBM.COM</a>\n"},
    {"UnderscoreEarlierSegment", "www.my_x.example.org\n",
     "<a href=\"https://www.my_x.example.org\">www.my_x.example.org</a>\n"},
    {"Port", "http://example.org:8080/x\n",
     "<a href=\"http://example.org:8080/x\">http://example.org:8080/x</a>\n"},
    {"PortAtTheEnd", "at http://example.org:8080.\n",
     "at <a href=\"http://example.org:8080\">http://example.org:8080</a>.\n"},
    {"NoPortEndsAtTheDomain", "http://example.org:abc\n",
     "<a href=\"http://example.org\">http://example.org</a>:abc\n"},
    {"JunkEndsAtTheDomain", "http://example.org's page\n",
     "<a href=\"http://example.org\">http://example.org</a>'s page\n"},
    {"FinalUnderscoreEndsTheDomain", "_www.example.org_/x\n",
     "_<a href=\"https://www.example.org\">www.example.org</a>_/x\n"},
    {"SeveralOnALine", "www.a.org, http://b.org; c@d.org\n",
     "<a href=\"https://www.a.org\">www.a.org</a>, <a href=\"http://b.org\">http://b.org</a>; "
     "<a href=\"mailto:c@d.org\">c@d.org</a>\n"},
    {"AfterStartBytes", "*www.a.org* ~http://b.org~ [www.c.org] 'www.d.org'\n",
     "*<a href=\"https://www.a.org\">www.a.org</a>* ~<a href=\"http://b.org\">http://b.org</a>~ "
     "[<a href=\"https://www.c.org\">www.c.org</a>] "
     "'<a href=\"https://www.d.org\">www.d.org</a>'\n"},
    {"AfterStartBytesInsideAWord", "foo(www.a.org) bar_http://b.org x*joe@a.org\n",
     "foo(<a href=\"https://www.a.org\">www.a.org</a>) bar_<a "
     "href=\"http://b.org\">http://b.org</a> "
     "x*<a href=\"mailto:joe@a.org\">joe@a.org</a>\n"},
    {"TabAndNoNewline", "\twww.a.org", "\t<a href=\"https://www.a.org\">www.a.org</a>"},

    // Query strings and fragments stay whole.
    {"Query", "https://example.org/s?q=a&b=c#top\n",
     "<a href=\"https://example.org/s?q=a&amp;b=c#top\">https://example.org/s?q=a&amp;b=c#top</a>"
     "\n"},
    {"QueryRightAfterDomain", "www.example.org?x=1\n",
     "<a href=\"https://www.example.org?x=1\">www.example.org?x=1</a>\n"},
    {"FragmentRightAfterDomain", "http://example.org#a\n",
     "<a href=\"http://example.org#a\">http://example.org#a</a>\n"},
    {"MailtoQuery", "mailto:joe@example.org?subject=Hi.\n",
     "<a href=\"mailto:joe@example.org?subject=Hi\">mailto:joe@example.org?subject=Hi</a>.\n"},

    // Trailing punctuation stays text.
    {"FullStop", "Go to www.example.org.\n",
     "Go to <a href=\"https://www.example.org\">www.example.org</a>.\n"},
    {"Ellipsis", "http://example.org/a...\n",
     "<a href=\"http://example.org/a\">http://example.org/a</a>...\n"},
    {"QuestionAndBang", "http://example.org/a?!\n",
     "<a href=\"http://example.org/a\">http://example.org/a</a>?!\n"},
    {"QuotesAround", "\"http://example.org/a\"\n",
     "\"<a href=\"http://example.org/a\">http://example.org/a</a>\"\n"},
    {"EmphasisAround", "_http://example.org/a_ *www.b.org/x*\n",
     "_<a href=\"http://example.org/a\">http://example.org/a</a>_ "
     "*<a href=\"https://www.b.org/x\">www.b.org/x</a>*\n"},
    {"InnerPunctuationStays", "http://example.org/a.b,c;d!e\n",
     "<a href=\"http://example.org/a.b,c;d!e\">http://example.org/a.b,c;d!e</a>\n"},
    {"TrailingMixed", "http://example.org/a).;'\"~*_:,\n",
     "<a href=\"http://example.org/a\">http://example.org/a</a>).;'\"~*_:,\n"},

    // Entity-like endings.
    {"EntityAtTheEnd", "http://example.org/?a=b&amp;\n",
     "<a href=\"http://example.org/?a=b\">http://example.org/?a=b</a>&amp;amp;\n"},
    {"TwoEntities", "http://example.org/a&lt;&gt;\n",
     "<a href=\"http://example.org/a\">http://example.org/a</a>&amp;lt;&amp;gt;\n"},
    {"SemicolonAlone", "http://example.org/a&b;c;\n",
     "<a href=\"http://example.org/a&amp;b;c\">http://example.org/a&amp;b;c</a>;\n"},
    {"AmpersandWithoutName", "http://example.org/a&;\n",
     "<a href=\"http://example.org/a&amp;\">http://example.org/a&amp;</a>;\n"},

    // Parentheses.
    {"InParentheses", "(see https://example.org/a)\n",
     "(see <a href=\"https://example.org/a\">https://example.org/a</a>)\n"},
    {"AddressInParentheses", "(https://example.org)\n",
     "(<a href=\"https://example.org\">https://example.org</a>)\n"},
    {"WikiStyle", "https://en.wikipedia.org/wiki/Foo_(bar)\n",
     "<a href=\"https://en.wikipedia.org/wiki/Foo_(bar)\">"
     "https://en.wikipedia.org/wiki/Foo_(bar)</a>\n"},
    {"WikiStyleInParentheses", "(see https://en.wikipedia.org/wiki/Foo_(bar)).\n",
     "(see <a href=\"https://en.wikipedia.org/wiki/Foo_(bar)\">"
     "https://en.wikipedia.org/wiki/Foo_(bar)</a>).\n"},
    {"DoubleOpening", "www.x.org/P_((E)\n",
     "<a href=\"https://www.x.org/P_((E)\">www.x.org/P_((E)</a>\n"},
    {"DoubleBalanced", "www.x.org/P_((E))\n",
     "<a href=\"https://www.x.org/P_((E))\">www.x.org/P_((E))</a>\n"},
    {"OneTooMany", "www.x.org/P_(E)))\n",
     "<a href=\"https://www.x.org/P_(E)\">www.x.org/P_(E)</a>))\n"},
    {"InnerUnbalanced", "www.x.org/a)b\n", "<a href=\"https://www.x.org/a)b\">www.x.org/a)b</a>\n"},
    {"ParenthesisAfterPort", "(http://example.org:80)\n",
     "(<a href=\"http://example.org:80\">http://example.org:80</a>)\n"},

    // Angle brackets.
    {"AngleBrackets", "<https://example.org/a?b=1>\n",
     "&lt;<a href=\"https://example.org/a?b=1\">https://example.org/a?b=1</a>&gt;\n"},
    {"AngleBracketsMail", "Joe <joe@example.org>\n",
     "Joe &lt;<a href=\"mailto:joe@example.org\">joe@example.org</a>&gt;\n"},
    {"AngleBracketEndsAddress", "http://example.org/a<b>c\n",
     "<a href=\"http://example.org/a\">http://example.org/a</a>&lt;b&gt;c\n"},

    // Mail addresses.
    {"Mail", "mail joe@example.org today\n",
     "mail <a href=\"mailto:joe@example.org\">joe@example.org</a> today\n"},
    {"MailFullStop", "joe@example.org.\n",
     "<a href=\"mailto:joe@example.org\">joe@example.org</a>.\n"},
    {"MailPunctuation", "(joe@example.org), \"ann@example.org\"; bob@example.org!\n",
     "(<a href=\"mailto:joe@example.org\">joe@example.org</a>), "
     "\"<a href=\"mailto:ann@example.org\">ann@example.org</a>\"; "
     "<a href=\"mailto:bob@example.org\">bob@example.org</a>!\n"},
    {"MailLocalBytes", "a.b-c_d+e@a.b\n", "<a href=\"mailto:a.b-c_d+e@a.b\">a.b-c_d+e@a.b</a>\n"},
    {"MailEndsInHyphen", "a.b-c_d@a.b-.\n", "a.b-c_d@a.b-.\n"},
    {"MailEndsInUnderscore", "a.b-c_d@a.b_.\n", "a.b-c_d@a.b_.\n"},
    {"MailPlusInDomain", "hello@mail+xyz.example but hello+xyz@mail.example\n",
     "hello@mail+xyz.example but "
     "<a href=\"mailto:hello+xyz@mail.example\">hello+xyz@mail.example</a>\n"},
    {"MailSingleLabel", "root@localhost\n", "root@localhost\n"},
    {"MailNotAtAStart", "x/joe@example.org name:joe@example.org\n",
     "x/joe@example.org name:joe@example.org\n"},
    {"MailAfterUnderscore", "x/ab_joe@example.org\n",
     "x/ab_<a href=\"mailto:joe@example.org\">joe@example.org</a>\n"},
    {"MailThenPath", "joe@example.org/x joe@example.org's\n",
     "<a href=\"mailto:joe@example.org\">joe@example.org</a>/x "
     "<a href=\"mailto:joe@example.org\">joe@example.org</a>'s\n"},
    {"MailTwoAtSigns", "a@b.org@c.org\n", "a@b.org@c.org\n"},
    {"Mailto", "mailto:joe@example.org\n",
     "<a href=\"mailto:joe@example.org\">mailto:joe@example.org</a>\n"},
    {"MailtoWithoutAddress", "mailto:joe\n", "mailto:joe\n"},
    {"WwwLocalPart", "www.joe@example.org www.a.b@example.org\n",
     "<a href=\"mailto:www.joe@example.org\">www.joe@example.org</a> "
     "<a href=\"mailto:www.a.b@example.org\">www.a.b@example.org</a>\n"},

    // Other schemes never become links, in any spelling.
    {"Javascript", "javascript:alert(1)\n", "javascript:alert(1)\n"},
    {"JavascriptMixedCase", "JaVaScRiPt:alert('x')\n", "JaVaScRiPt:alert('x')\n"},
    {"JavascriptLeadingSpace", " javascript:x.html\n", " javascript:x.html\n"},
    {"JavascriptWithTab", "java\tscript:x.html\n", "java\tscript:x.html\n"},
    {"JavascriptSlashes", "javascript://example.org/%0Aalert(1)\n",
     "javascript://example.org/%0Aalert(1)\n"},
    {"JavascriptBeforeWww", "javascript:www.example.org\n", "javascript:www.example.org\n"},
    {"JavascriptBeforeMail", "javascript:joe@example.org\n", "javascript:joe@example.org\n"},
    {"Vbscript", "VBScript:msgbox.htm\n", "VBScript:msgbox.htm\n"},
    {"Data", "data:text/html,<b>x.html\n", "data:text/html,&lt;b&gt;x.html\n"},
    {"OtherSchemes", "file:///etc/x.html news:a.b irc://example.org\n",
     "file:///etc/x.html news:a.b irc://example.org\n"},

    // Characters a URL may not hold are percent-encoded in the href, never in the text.
    {"UnsafeBytes", "http://example.org/a\"b|c{d}^e`f\\g[h]\n",
     "<a href=\"http://example.org/a%22b%7Cc%7Bd%7D%5Ee%60f%5Cg%5Bh%5D\">"
     "http://example.org/a\"b|c{d}^e`f\\g[h]</a>\n"},
    {"PercentSigns", "http://example.org/%41%4g%/100%\n",
     "<a href=\"http://example.org/%41%254g%25/100%25\">http://example.org/%41%4g%/100%</a>\n"},
    {"SecondHash", "http://example.org/#a#b\n",
     "<a href=\"http://example.org/#a%23b\">http://example.org/#a#b</a>\n"},
    {"Delete",
     "http://example.org/a\x7F"
     "b\n",
     "<a href=\"http://example.org/a%7Fb\">http://example.org/a\x7F"
     "b</a>\n"},

    // Non-ASCII text around and inside addresses.
    {"NonAsciiAround", "Voir www.exemple.fr, s’il vous plaît.\n",
     "Voir <a href=\"https://www.exemple.fr\">www.exemple.fr</a>, s’il vous plaît.\n"},
    {"NonAsciiDomain", "https://bücher.de/straße.\n",
     "<a href=\"https://bücher.de/straße\">https://bücher.de/straße</a>.\n"},
    {"NonAsciiWww", "日本語 www.例え.jp です\n",
     "日本語 <a href=\"https://www.例え.jp\">www.例え.jp</a> です\n"},
    {"NonAsciiMailDomain", "joe@bücher.de\n",
     "<a href=\"mailto:joe@bücher.de\">joe@bücher.de</a>\n"},
    {"NonAsciiLocalPart", "josé@example.org\n", "josé@example.org\n"},
    {"PunctuationEndsDomain", "http://example.org…\n",
     "<a href=\"http://example.org\">http://example.org</a>…\n"},
    {"NonAsciiStartIsNone", "«http://example.org»\n", "«http://example.org»\n"},
    {"C1ControlEncoded",
     "http://example.org/a\xC2\x85"
     "b\n",
     "<a href=\"http://example.org/a%C2%85b\">http://example.org/a\xC2\x85"
     "b</a>\n"},

    // Page names.
    {"Page", "read notes.html first\n", "read <a href=\"notes.html\">notes.html</a> first\n"},
    {"PageWithFragment", "docs/intro.htm#part.\n",
     "<a href=\"docs/intro.htm#part\">docs/intro.htm#part</a>.\n"},
    {"PageWithQuery", "page.html?a=1&b=2\n",
     "<a href=\"page.html?a=1&amp;b=2\">page.html?a=1&amp;b=2</a>\n"},
    {"PageInParentheses", "(see NOTES.HTML).\n", "(see <a href=\"NOTES.HTML\">NOTES.HTML</a>).\n"},
    {"PageLeadingUnderscore", "_layout.html\n", "<a href=\"_layout.html\">_layout.html</a>\n"},
    {"PageWithAmpersand", "a&b.html\n", "<a href=\"a&amp;b.html\">a&amp;b.html</a>\n"},
    {"PageAbsolute", "/docs/x.html\n", "/docs/x.html\n"},
    {"PageWithColon", "c:notes.html\n", "c:notes.html\n"},
    {"PageExtensionAlone", ".html .htm\n", ".html .htm\n"},
    {"PageOtherExtension", "notes.shtml notes.txt notes.html5\n",
     "notes.shtml notes.txt notes.html5\n"},
    {"PageExtensionAfterTheLastDot",
     "v1.2/notes.old.html notes.html.txt page.html?v=1.2#x.y notes.html#a:b\n",
     "<a href=\"v1.2/notes.old.html\">v1.2/notes.old.html</a> notes.html.txt "
     "<a href=\"page.html?v=1.2#x.y\">page.html?v=1.2#x.y</a> notes.html#a:b\n"},
    {"PageAfterGreaterThan", "a>notes.html\n", "a&gt;notes.html\n"},
    {"WwwNameIsAPage", "www.html\n", "<a href=\"www.html\">www.html</a>\n"},

    // Images that do not exist stay text, and an address naming an image is a link.
    {"MissingImage", "logo.gif photo.JPEG\n", "logo.gif photo.JPEG\n"},
    {"ImageAddress", "http://example.org/logo.gif\n",
     "<a href=\"http://example.org/logo.gif\">http://example.org/logo.gif</a>\n"},
};

// Holds no state of its own, since linked() sets up all that a row needs; it exists to give the
// table's tests a name and a parameter type.
class AutolinkCases : public ::testing::TestWithParam<AutolinkCase> {};

TEST_P(AutolinkCases, Converts) {
  const AutolinkCase& c = GetParam();
  // Uses the overload with the empty folder, so no row of the table can expect an image. The
  // string and the view are compared by content.
  EXPECT_EQ(linked(c.input), c.expected);
}

// Names each test after its row instead of its index, so adding a row in the middle renames no
// other test. The conversion is spelled out because a string_view does not turn into a string
// implicitly.
INSTANTIATE_TEST_SUITE_P(Cases, AutolinkCases, ::testing::ValuesIn(Cases),
                         [](const auto& param) { return std::string(param.param.name); });

// Each trailing byte, also repeated and behind a path, stays text behind the link.
TEST(Autolink, EveryTrailingPunctuationStaysOutside) {
  // Going over a string_view leaves out the literal's terminating zero, which a loop over the
  // array itself would test as a twelfth byte. The closing parenthesis is missing here because its
  // fate depends on the parentheses inside the address; the table covers it.
  for (const char c : std::string_view("?!.,:;*_~'\"")) {
    // One address ends with its domain and the other with a path, so the byte is met in both
    // places where an address can stop. Declaring the element as std::string turns the literals
    // into strings that "+" can join.
    for (const std::string address : {"http://example.org", "www.example.org/a/b"}) {
      SCOPED_TRACE(std::string(1, c) + " after " + address);
      const std::string href = address.starts_with("www.") ? "https://" + address : address;
      const std::string link = "<a href=\"" + href + "\">" + address + "</a>";
      // None of the eleven bytes is "&", "<" or ">", so they are expected back unescaped.
      EXPECT_EQ(linked(address + c + "\n"), link + c + "\n");
      // Two of the same byte must both be left out, which a rule that removes a single byte would
      // miss; here a space and not a line feed ends the token.
      EXPECT_EQ(linked(address + c + c + " x"), link + c + c + " x");
    }
  }
}

// The scan reads sixteen bytes at a time; an address is found wherever it lies.
TEST(Autolink, AddressesAnywhereInALongLine) {
  const std::string link = "<a href=\"https://www.a.org\">www.a.org</a>";
  // Forty starts cover every offset within sixteen bytes at least twice. With at = 10 the address
  // takes up bytes 11 to 19 of the text and so lies across the boundary at 16; with at = 15 it
  // begins exactly there.
  for (std::size_t at = 0; at < 40; ++at) {
    SCOPED_TRACE(at);
    const std::string before(at, 'x');
    EXPECT_EQ(linked(before + " www.a.org and more\n"), before + " " + link + " and more\n");
    // The text ends with the address, so nothing follows that a read of sixteen bytes could lean
    // on; with at = 0 the whole text is just 10 bytes long.
    EXPECT_EQ(linked(before + " www.a.org"), before + " " + link);
    // No address at all: the bytes to escape stand two apart, so several fall into one block, and
    // the lone dot must not start a link.
    EXPECT_EQ(linked(before + "& < > .\n"), before + "&amp; &lt; &gt; .\n");
  }
}

// Before a dot, letters, digits, "+,-./" and "_" are passed over sixteen at a time; whatever
// else a token holds counts wherever it lies, before or after the dot, near it or at the line's
// first or last bytes.
TEST(Autolink, WhatATokenHoldsFarFromItsDot) {
  const std::string www = "<a href=\"https://www.example.org\">www.example.org</a>";
  // From 0 to 39 bytes of padding puts the byte in question right beside the dot, in the same
  // sixteen bytes, and one or more blocks away.
  for (std::size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    const std::string pad(n, 'x');
    // After the dot: an "&", an address after a "_", a fragment, a byte a URL may not hold.
    EXPECT_EQ(linked("a." + pad + "&b"), "a." + pad + "&amp;b");
    // "v1.2/" supplies an early dot that belongs to no address. The token must still be searched
    // to its end, since the "_" lets an address begin inside it.
    EXPECT_EQ(linked("v1.2/" + pad + "_www.example.org\n"), "v1.2/" + pad + "_" + www + "\n");
    // The same with a scheme, and with no line feed, so the address also touches the end of the
    // text.
    EXPECT_EQ(linked("v1.2/" + pad + "_http://x.org"),
              "v1.2/" + pad + "_<a href=\"http://x.org\">http://x.org</a>");
    // The extension counts although a fragment follows it. The whole token is the link, including
    // "v1.2/" and the padding, so the start must be kept while the scan moves on.
    EXPECT_EQ(linked("v1.2/" + pad + "a.html#top"),
              "<a href=\"v1.2/" + pad + "a.html#top\">v1.2/" + pad + "a.html#top</a>");
    // The quote is written as %22 in the href and left alone in the text. If it were overlooked
    // far from the dot, it would close the href attribute early.
    EXPECT_EQ(linked("v1.2/" + pad + "\".html"),
              "<a href=\"v1.2/" + pad + "%22.html\">v1.2/" + pad + "\".html</a>");
    // Before it: "_www." and a mail address's "@".
    EXPECT_EQ(linked(pad + "_www.example.org"), pad + "_" + www);
    // Here n + 1 bytes lie between the "@" and the first dot, so the "@" may have been passed long
    // before the dot is met. The final dot stays outside the link.
    EXPECT_EQ(linked("joe@" + pad + "a.org."),
              "<a href=\"mailto:joe@" + pad + "a.org\">joe@" + pad + "a.org</a>.");
  }
}

// A domain has at most 253 bytes. Inside a longer run of domain bytes, an address may still
// begin after a "_" close enough to its end.
TEST(Autolink, DomainsUpToDnsLength) {
  // 249 letters and the 4 bytes of ".org" make exactly 253, the longest domain that becomes a
  // link; the scheme in front is not counted.
  const std::string longest = std::string(249, 'a') + ".org";
  const std::string too_long = "a" + longest;
  EXPECT_EQ(linked("http://" + longest),
            "<a href=\"http://" + longest + "\">http://" + longest + "</a>");
  // With 254 bytes the address stays text as a whole; it is not cut down to a shorter link.
  EXPECT_EQ(linked("http://" + too_long), "http://" + too_long);
  // The same limit holds for the domain of a mail address.
  EXPECT_EQ(linked("joe@" + too_long), "joe@" + too_long);
  // "_www._www.…_www.example.org": the domain of each "www." runs to the end, and the first
  // one that fits in 253 bytes begins the address, 5 * 52 + 1 bytes in.
  std::string nested;
  // A hundred groups of 5 bytes make 500 bytes in which an address could begin after every "_".
  for (int i = 0; i < 100; ++i) nested += "_www.";
  const std::string text = nested + "_www.example.org";
  const std::string address = text.substr(5 * 52 + 1);
  ASSERT_EQ(address.size() - 4, 251u);  // the domain; one group more would make 256
  EXPECT_EQ(linked(text),
            text.substr(0, 5 * 52 + 1) + "<a href=\"https://" + address + "\">" + address + "</a>");
  EXPECT_EQ(linked(nested + "x"), nested + "x");
}

// The output is added to and not replaced, so a caller can build a page from several calls with
// one string and one lookup.
TEST(Autolink, AppendsToOut) {
  ModernImageSizes sizes;
  const FileFolder here;
  // The folder need not exist, as neither text holds an image name.
  ImageLookup images{"/no/such/folder/", sizes, here};
  std::string out = "kept|";
  append_linked_text("www.a.org ", images, out);
  append_linked_text("b&c", images, out);
  EXPECT_EQ(out, "kept|<a href=\"https://www.a.org\">www.a.org</a> b&amp;c");
}

// --- Images ---

TEST(AutolinkImages, AnExistingFileBecomesAnImage) {
  testing::ScopedTempDir dir;
  // The contents are no valid picture, which shows that the file's existence is enough for an
  // image; with no size to be read, width and height are left out.
  testing::write_file(dir.file("notes.png"), "not an image");
  // The name joins two edge cases: an extension in capitals and an "&" that needs escaping in HTML
  // but not on disk.
  testing::write_file(dir.file("a&b.GIF"), "not an image");
  const std::string folder = dir.path() + "/";
  // The full stop is taken off before the name is looked up; "notes.png." would match no file.
  EXPECT_EQ(linked("see notes.png.\n", folder), "see <img src=\"notes.png\" alt=\"notes.png\">.\n");
  // The file is found under its raw name, while src and alt both get "&amp;". The parentheses stay
  // outside the image.
  EXPECT_EQ(linked("(a&b.GIF)", folder), "(<img src=\"a&amp;b.GIF\" alt=\"a&amp;b.GIF\">)");
  // Names not found, absolute ones and addresses are no images.
  EXPECT_EQ(linked("other.png /notes.png http://x.org/notes.png\n", folder),
            "other.png /notes.png "
            "<a href=\"http://x.org/notes.png\">http://x.org/notes.png</a>\n");
  // The probe looks in the folder, not in the current one.
  EXPECT_EQ(linked("notes.png", "/no/such/folder/"), "notes.png");
}

// Width and height are written together or not at all: a kind must be recognised and both numbers
// must be above zero.
TEST(AutolinkImages, SizeOnlyWhenKnownAndNotZero) {
  struct Case {
    const char* name;
    ImageDimensions dimensions;
    const char* expected;
  };
  // Each row that expects no size breaks one condition and keeps the others. 4294967295 is the
  // largest unsigned 32-bit number and would come out as -1 if it passed through a signed int. The
  // kinds need not match the extension of "x.png".
  const Case cases[] = {
      {"Sized",
       {ImageKind::Png, 640, 480},
       "<img src=\"x.png\" width=\"640\" height=\"480\" alt=\"x.png\">"},
      {"Large",
       {ImageKind::Webp, 4294967295u, 1},
       "<img src=\"x.png\" width=\"4294967295\" height=\"1\" alt=\"x.png\">"},
      {"Unrecognised", {ImageKind::None, 640, 480}, "<img src=\"x.png\" alt=\"x.png\">"},
      {"ZeroWidth", {ImageKind::Gif, 0, 480}, "<img src=\"x.png\" alt=\"x.png\">"},
      {"ZeroHeight", {ImageKind::Jpeg, 640, 0}, "<img src=\"x.png\" alt=\"x.png\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A path probed before gets the answer it got then: the sizes are set up as found.
    ModernImageSizes sizes;
    // The key is the folder and the name joined, exactly as the lookup forms it. The entry must be
    // there before the text is converted; it then stands in for the disk, so no "pics/" folder is
    // needed. Even a kind of None counts as an image that exists, just one without a size.
    sizes.by_name.emplace("pics/x.png", c.dimensions);
    const FileFolder here;
    ImageLookup images{"pics/", sizes, here};
    std::string out;
    append_linked_text("x.png", images, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(AutolinkImages, EveryImageExtensionInAnyCase) {
  testing::ScopedTempDir dir;
  const std::string folder = dir.path() + "/";
  // The names mix small and capital letters, and the output must repeat them as typed. As strings
  // they can be joined with "+" below.
  for (const std::string name : {"a.gif", "b.JPG", "c.jpeg", "d.Png", "e.webp"}) {
    SCOPED_TRACE(name);
    // The file has to be written before linked() runs, because the lookup asks the disk at that
    // time.
    testing::write_file(dir.file(name), "x");
    EXPECT_EQ(linked(name + "\n", folder), "<img src=\"" + name + "\" alt=\"" + name + "\">\n");
  }
  // This file and the next really exist, so the names alone keep them from becoming images.
  testing::write_file(dir.file("f.bmp"), "x");
  testing::write_file(dir.file("g.png?x"), "x");
  // "f.bmp" has an extension that is not taken for an image, and "g.png?x" does not end in one. A
  // page name may carry a query, as "page.html?a=1" does in the table, but an image name may not.
  EXPECT_EQ(linked("f.bmp g.png?x\n", folder), "f.bmp g.png?x\n");
}

}  // namespace
}  // namespace lumivert
