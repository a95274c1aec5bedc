/*
 * Checks link_line, which turns addresses in a line of text into anchors and image tags, by
 * comparing its exact output. Two tables of input and expected text feed parameterized suites, one
 * for plain mode and one for smart mode. Most tests go through linked(), which gives each call a
 * fresh output string and size cache; the tests of appending and of cache reuse call link_line
 * directly, since they need those objects to outlive one call. The image tests first create files
 * in a temporary directory, and one also changes the working directory, which belongs to the whole
 * process and must be restored.
 */
#include "classic/links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert {
namespace {

using namespace std::string_view_literals;

// The views point at string literals, which last for the whole run. A name becomes part of a gtest
// name, so it should keep to letters and digits and must be unique within its table.
struct LinkCase {
  std::string_view name;
  // A literal with a NUL inside needs the sv suffix: built from a plain char pointer, the view
  // would end at the first NUL.
  std::string_view input;
  std::string_view expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LinkCase.
// Printing the name keeps control and high bytes of the input out of the parameter's description.
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

// The line goes in as given: a test that wants a final newline must supply it.
std::string linked(std::string_view line, bool smart = false) {
  std::string out;
  ImageSizes images;
  const FileFolder here;
  link_line(line, smart, images, here, out);
  return out;
}

// No file of these names exists where the tests run, so images come without a size.
constexpr LinkCase PlainModeCases[] = {
    // One case per row, in table order.
    {"Http", "see http://example.com/ now\n",
     "see <A HREF=\"http://example.com/\">http://example.com/</A> now\n"},
    {"Https", "see https://example.com now\n",
     "see <A HREF=\"https://example.com\">https://example.com</A> now\n"},
    {"HttpsWithAPath", "https://example.com/a/b.html\n",
     "<A HREF=\"https://example.com/a/b.html\">https://example.com/a/b.html</A>\n"},
    {"HttpsInCapitals", "HTTPS://X.ORG\n", "<A HREF=\"HTTPS://X.ORG\">HTTPS://X.ORG</A>\n"},
    {"HttpsAloneAtTheEnd", "read https://\n", "read <A HREF=\"https://\">https://</A>\n"},
    {"HttpsSchemeAloneStaysText", "https: is secure\n", "https: is secure\n"},
    {"Ftp", "ftp://ftp.example.com/pub\n",
     "<A HREF=\"ftp://ftp.example.com/pub\">ftp://ftp.example.com/pub</A>\n"},
    {"MailtoBeforeAtSign", "mailto:joe@example.org\n",
     "<A HREF=\"mailto:joe@example.org\">mailto:joe@example.org</A>\n"},
    {"Telnet", "telnet:host\n", "<A HREF=\"telnet:host\">telnet:host</A>\n"},
    {"Gopher", "gopher:host\n", "<A HREF=\"gopher:host\">gopher:host</A>\n"},
    {"AtSign", "joe@example.org\n", "<A HREF=\"mailto:joe@example.org\">joe@example.org</A>\n"},
    {"Www", "www.example.com\n", "<A HREF=\"http://www.example.com\">www.example.com</A>\n"},
    {"Archie", "archie.example\n", "<A HREF=\"telnet:archie.example\">archie.example</A>\n"},
    {"Mil", "host.mil\n", "<A HREF=\"telnet:host.mil\">host.mil</A>\n"},
    {"Gif", "no-such.gif\n", "<IMG src=\"no-such.gif\" BORDER=0 ALT=\"no-such.gif\">\n"},
    {"Jpg", "no-such.jpg\n", "<IMG src=\"no-such.jpg\" BORDER=0 ALT=\"no-such.jpg\">\n"},
    {"Png", "no-such.png\n", "<IMG src=\"no-such.png\" BORDER=0 ALT=\"no-such.png\">\n"},
    {"FtpDotBeforeCom", "ftp.example.com\n",
     "<A HREF=\"ftp://ftp.example.com\">ftp.example.com</A>\n"},
    {"Net", "example.net\n", "<A HREF=\"ftp://example.net\">example.net</A>\n"},
    {"Gov", "example.gov\n", "<A HREF=\"ftp://example.gov\">example.gov</A>\n"},
    {"Org", "example.org\n", "<A HREF=\"ftp://example.org\">example.org</A>\n"},
    {"Com", "example.com\n", "<A HREF=\"ftp://example.com\">example.com</A>\n"},
    {"Edu", "example.edu\n", "<A HREF=\"ftp://example.edu\">example.edu</A>\n"},
    {"Htm", "page.htm\n", "<A HREF=\"page.htm\">page.htm</A>\n"},
    {"Html", "index.html\n", "<A HREF=\"index.html\">index.html</A>\n"},
    {"Shtml", "page.shtml\n", "<A HREF=\"page.shtml\">page.shtml</A>\n"},

    // Where the text must sit.
    {"PrefixNeedsSomethingAfter", "http:\n", "http:\n"},
    {"PrefixShortestAccepted", "http:x\n", "<A HREF=\"http:x\">http:x</A>\n"},
    {"PrefixNotAtStart", "xhttp://a\n", "xhttp://a\n"},
    {"PrefixFarthestFromItsRuleByte", "xarchie.x archie.x\n",
     "xarchie.x <A HREF=\"telnet:archie.x\">archie.x</A>\n"},
    {"SuffixAloneIsNoLink", ".html .com\n", ".html .com\n"},
    {"AtSignAtEnd", "joe@ .\n", "joe@ .\n"},
    {"AtSignFirstThenOrg", "@x.org\n", "<A HREF=\"ftp://@x.org\">@x.org</A>\n"},
    {"AtSignOnlyFirstTested", "@a@b:\n", "@a@b:\n"},
    {"SuffixOnlyFirstTested", "example.com.com\n", "example.com.com\n"},
    {"HtmFollowedByL", "a.htm.html\n", "<A HREF=\"a.htm.html\">a.htm.html</A>\n"},
    {"HtmlTwice", "a.html.html\n", "a.html.html\n"},
    {"GifInsideCom", "logo.gif.com\n", "<A HREF=\"ftp://logo.gif.com\">logo.gif.com</A>\n"},

    // Letters keep their case.
    {"UpperHttp", "HTTP://EXAMPLE.COM\n",
     "<A HREF=\"HTTP://EXAMPLE.COM\">HTTP://EXAMPLE.COM</A>\n"},
    {"MixedWww", "WWW.Example.Com\n", "<A HREF=\"http://WWW.Example.Com\">WWW.Example.Com</A>\n"},
    {"UpperImage", "NO-SUCH.GIF\n", "<IMG src=\"NO-SUCH.GIF\" BORDER=0 ALT=\"NO-SUCH.GIF\">\n"},
    {"HighBytesAreNoLetters", "\xC0www.x.com\n",
     "<A HREF=\"ftp://\xC0www.x.com\">\xC0www.x.com</A>\n"},

    // A final period leaves the address and shows as a space.
    {"TrailingPeriodPrefix", "see www.example.com.\n",
     "see <A HREF=\"http://www.example.com\">www.example.com </A>\n"},
    {"TrailingPeriodAtSign", "joe@example.org.\n",
     "<A HREF=\"mailto:joe@example.org\">joe@example.org </A>\n"},
    {"TrailingPeriodOnlyOne", "www.x..\n", "<A HREF=\"http://www.x.\">www.x. </A>\n"},
    {"TrailingPeriodSuffixStaysText", "see example.com.\n", "see example.com.\n"},

    // Earlier rows win over the image rows, the image rows over later ones.
    {"HttpBeforeImage", "http://example.com/logo.gif\n",
     "<A HREF=\"http://example.com/logo.gif\">http://example.com/logo.gif</A>\n"},
    {"WwwBeforeImage", "www.example.com/logo.gif\n",
     "<A HREF=\"http://www.example.com/logo.gif\">www.example.com/logo.gif</A>\n"},
    {"AtSignBeforeImage", "joe@logo.gif\n", "<A HREF=\"mailto:joe@logo.gif\">joe@logo.gif</A>\n"},
    {"ImageBeforeFtpDot", "ftp.example.com/none.gif\n",
     "<IMG src=\"ftp.example.com/none.gif\" BORDER=0 ALT=\"ftp.example.com/none.gif\">\n"},

    // Script addresses never become page anchors.
    {"JavascriptHtml", "javascript:alert.html\n", "javascript:alert.html\n"},
    {"JavascriptMixedCase", "JavaScript:x.htm\n", "JavaScript:x.htm\n"},
    {"VbscriptShtml", "vbscript:x.shtml\n", "vbscript:x.shtml\n"},
    {"DataHtml", "DATA:text.html\n", "DATA:text.html\n"},
    {"ControlBeforeJavascript", "\x01\x1Fjavascript:x.html\n", "\x01\x1Fjavascript:x.html\n"},
    {"ScriptNameInsideIsFine", "xjavascript:x.html\n",
     "<A HREF=\"xjavascript:x.html\">xjavascript:x.html</A>\n"},
    {"ScriptSchemeGetsFtpPrefix", "javascript:x.com\n",
     "<A HREF=\"ftp://javascript:x.com\">javascript:x.com</A>\n"},

    // Tokens and delimiters.
    {"EntitiesSplitTokens", "&lt;www.example.com&gt;\n",
     "&lt;<A HREF=\"http://www.example.com\">www.example.com</A>&gt;\n"},
    {"ClosingTagSplits", "x www.example.com</B>\n",
     "x <A HREF=\"http://www.example.com\">www.example.com</A></B>\n"},
    {"SeveralAddresses", "(www.a.com), \"b@c.org\"; x.gif!\n",
     "(<A HREF=\"http://www.a.com\">www.a.com</A>), \"<A HREF=\"mailto:b@c.org\">b@c.org</A>\"; "
     "<IMG src=\"x.gif\" BORDER=0 ALT=\"x.gif\">!\n"},
    {"NoFinalNewline", "www.a.com", "<A HREF=\"http://www.a.com\">www.a.com</A>"},
    {"NulAndHighBytesPass", "a\0b \xFF www.a.com\n"sv,
     "a\0b \xFF <A HREF=\"http://www.a.com\">www.a.com</A>\n"sv},
    {"OnlyDelimitersAndDot", " . \n", " . \n"},
    {"Empty", "", ""},

    // Neither "." nor ":": nothing is looked at.
    {"PreTestAtSign", "mail joe@example now\n", "mail joe@example now\n"},
    {"PreTestRule", "<HR>\n", "<HR>\n"},
};

// The fixture adds nothing to its base, but its name keeps the suites apart: both instantiations
// are called Cases, and rows such as Https occur in both tables.
class LinkLinePlain : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkLinePlain, Converts) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(linked(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkLinePlain, ::testing::ValuesIn(PlainModeCases),
                         [](const auto& param) { return std::string(param.param.name); });

constexpr LinkCase SmartModeCases[] = {
    {"RestOfLineIsText", "See http://example.com/ for details\n",
     "See <A HREF=\"http://example.com/\"> for details</A>\n"},
    {"AloneOnItsLine", "http://example.com/\n", "<A HREF=\"http://example.com/\"></A>\n"},
    {"Https", "See https://example.com/a/b.html for details\n",
     "See <A HREF=\"https://example.com/a/b.html\"> for details</A>\n"},
    {"HttpsAtTheEnd", "secure: HTTPS://X.ORG\n", "secure: <A HREF=\"HTTPS://X.ORG\"></A>\n"},
    {"NoNewlineGetsOne", "x http://example.com/", "x <A HREF=\"http://example.com/\"></A>\n"},
    {"SecondAddressStaysText", "www.a.com and b@c.org\n",
     "<A HREF=\"http://www.a.com\"> and b@c.org</A>\n"},
    {"TrailingPeriodVanishes", "Go to www.example.com. Now\n",
     "Go to <A HREF=\"http://www.example.com\"> Now</A>\n"},
    {"ImageBeforeAddress", "no-such.gif www.a.com x\n",
     "<IMG src=\"no-such.gif\" BORDER=0 ALT=\"no-such.gif\"> <A HREF=\"http://www.a.com\"> "
     "x</A>\n"},
    {"ImageAfterAddress", "www.a.com no-such.gif\n",
     "<A HREF=\"http://www.a.com\"> no-such.gif</A>\n"},
    {"ScriptPageIsNoAddress", "javascript:x.html www.a.com end\n",
     "javascript:x.html <A HREF=\"http://www.a.com\"> end</A>\n"},
    {"NoAddress", "plain. text\n", "plain. text\n"},
    {"PreTestStillApplies", "joe@example\n", "joe@example\n"},
};

class LinkLineSmart : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkLineSmart, Converts) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(linked(c.input, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkLineSmart, ::testing::ValuesIn(SmartModeCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LinkLine, AppendsToOut) {
  std::string out = "kept|";
  ImageSizes images;
  const FileFolder here;
  link_line("www.a.com\n", false, images, here, out);
  link_line("www.b.com\n", true, images, here, out);
  link_line("www.c.com\n", false, images, here, out);  // smart mode carries nothing over
  EXPECT_EQ(out,
            "kept|<A HREF=\"http://www.a.com\">www.a.com</A>\n<A HREF=\"http://www.b.com\"></A>\n"
            "<A HREF=\"http://www.c.com\">www.c.com</A>\n");
}

// Lines are searched for ".", ":" and "@" sixteen bytes at a time; an address is found
// wherever it starts, also where its rule byte is among the last bytes of the line.
TEST(LinkLine, AddressesAnywhereInALongLine) {
  const std::string anchor = "<A HREF=\"http://www.a.com\">www.a.com</A>";
  // Starting at 1 keeps a space after "word"; with none, the two would join into one token. The
  // address starts at offsets 5 to 43, so it meets the 16-byte and 32-byte borders in different
  // positions, and 39 spaces are too few for the run to be cut.
  for (std::size_t at = 1; at < 40; ++at) {
    SCOPED_TRACE(at);
    const std::string before = "word" + std::string(at, ' ');
    EXPECT_EQ(linked(before + "www.a.com and more\n"), before + anchor + " and more\n");
    EXPECT_EQ(linked(before + "www.a.com"), before + anchor);
    // Here the deciding ":" is the last byte but one, with no newline behind it.
    EXPECT_EQ(linked(before + "http:a"), before + "<A HREF=\"http:a\">http:a</A>");
  }
}

TEST(LinkLine, DelimiterRunsBetweenTokensKeep81) {
  const std::string anchor = "<A HREF=\"http://www.a.com\">www.a.com</A>";
  struct Run {
    std::size_t length;
    std::size_t kept;
  };
  // Runs of 80 and 81 pass whole, 82 loses one character and 100 loses 19.
  for (const Run run : {Run{80, 80}, Run{81, 81}, Run{82, 81}, Run{100, 81}}) {
    SCOPED_TRACE(run.length);
    // The dot in "x.y" matters: a line without "." or ":" is copied as it is, and its run would
    // not be cut. "x.y" itself makes no address.
    EXPECT_EQ(linked("x.y" + std::string(run.length, ' ') + "z\n"),
              "x.y" + std::string(run.kept, ' ') + "z\n");
    EXPECT_EQ(linked("www.a.com" + std::string(run.length, ',') + "www.a.com\n"),
              anchor + std::string(run.kept, ',') + anchor + "\n");
  }
  // The run counts from the delimiter that ends the token, whatever the delimiters are.
  EXPECT_EQ(linked("a.b" + std::string(50, ';') + std::string(50, '(') + "c\n"),
            "a.b" + std::string(50, ';') + std::string(31, '(') + "c\n");
  // Every run of a line is shortened, also between tokens that hold no address.
  const std::string run(100, ' ');
  const std::string kept(81, ' ');
  EXPECT_EQ(
      linked("a" + run + "www.a.com" + run + "b" + run + "c" + std::string(82, '\t') + "d.e\n"),
      "a" + kept + anchor + kept + "b" + kept + "c" + std::string(81, '\t') + "d.e\n");
}

// A cut never drops a "<" or "&": each begins a tag or an entity of the page. The other
// delimiters past the 81st character go.
TEST(LinkLine, CutRunsKeepTagAndEntityStarts) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const auto spaces = [](std::size_t n) { return std::string(n, ' '); };
  const std::string anchor = "<A HREF=\"ftp://x.com\">x.com</A>";
  // In AmpersandsAtBothEnds the first "&" counts as delimiter 1, so 80 of the 99 spaces fill the
  // cap of 81, and the last "&" survives beyond it. In SeveralPastTheCap the 81 spaces use up the
  // cap, then "< & <" loses its two spaces and the next ten go, leaving "<&<&&". The result can
  // thus hold more than 81 delimiters, up to all 100 in OnlyLessThans.
  const std::vector<Case> cases = {
      {"TitleEnd", "<H1> Report 1.5" + spaces(85) + "</H1>\n",
       "<H1> Report 1.5" + spaces(81) + "</H1>\n"},
      {"EntityAfterAddress", "see x.com" + spaces(90) + "&lt;b&gt; bold\n",
       "see " + anchor + spaces(81) + "&lt;b&gt; bold\n"},
      {"LessThanIs81st", "x.y" + spaces(80) + "<" + spaces(5) + "z\n", "x.y" + spaces(80) + "<z\n"},
      {"LessThanIs82nd", "x.y" + spaces(81) + "<" + spaces(5) + "z\n", "x.y" + spaces(81) + "<z\n"},
      {"AmpersandsAtBothEnds", "a.b&" + spaces(99) + "&c\n", "a.b&" + spaces(80) + "&c\n"},
      {"SeveralPastTheCap", "x.y" + spaces(81) + "< & <" + spaces(10) + "&&z\n",
       "x.y" + spaces(81) + "<&<&&z\n"},
      {"FarPastTheCap", "x.y" + spaces(121) + "<" + spaces(40) + "&z\n",
       "x.y" + spaces(81) + "<&z\n"},
      {"EveryRunOfTheLine", "a.b" + spaces(90) + "<x" + spaces(90) + "&y\n",
       "a.b" + spaces(81) + "<x" + spaces(81) + "&y\n"},
      {"NoneInTheRun", "x.y" + spaces(100) + "z\n", "x.y" + spaces(81) + "z\n"},
      {"OnlyLessThans", "x.y" + std::string(100, '<') + "z\n",
       "x.y" + std::string(100, '<') + "z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linked(c.input), c.expected);
  }
}

// Only a run with tokens on both sides is shortened. Those before the first token and after the
// last stay whole, here at 100 characters, well over the 81 that would be kept in between.
TEST(LinkLine, DelimiterRunsAtTheEndsStayWhole) {
  const std::string run(100, ' ');
  EXPECT_EQ(linked(run + "www.a.com" + run + "\n"),
            run + "<A HREF=\"http://www.a.com\">www.a.com</A>" + run + "\n");
  EXPECT_EQ(linked(run + "x.y" + run + "\n"), run + "x.y" + run + "\n");
  // Without "." or ":" not even a run between tokens is shortened.
  EXPECT_EQ(linked("a" + run + "b\n"), "a" + run + "b\n");
  // In smart mode the link text keeps its runs; runs before the address are still shortened.
  EXPECT_EQ(linked("x.y" + run + "www.a.com" + run + "z\n", true),
            "x.y" + std::string(81, ' ') + "<A HREF=\"http://www.a.com\">" + run + "z</A>\n");
}

TEST(LinkLine, CrowdedAndDegenerateLines) {
  // The line consists of bytes the search looks for, but none of them completes an address, so it
  // must come back unchanged. The line of colons has the same 1023 bytes, newline included.
  const std::string dots(1023, '.');
  EXPECT_EQ(linked(dots), dots);
  EXPECT_EQ(linked(std::string(1022, ':') + "\n"), std::string(1022, ':') + "\n");

  std::string packed;
  std::string expected;
  // The 120 addresses take 960 bytes in and 4440 out: each 8-byte piece, space included, grows to
  // 37.
  for (int i = 0; i < 120; ++i) {
    packed += "a@b.com ";
    expected += "<A HREF=\"mailto:a@b.com\">a@b.com</A> ";
  }
  EXPECT_EQ(linked(packed), expected);

  // One long token: only the first "@" counts, and it lies inside.
  std::string joined;
  // The token has 840 characters and also ends in ".com", but the "@" rule comes before the suffix
  // rules, so it becomes one mailto anchor.
  for (int i = 0; i < 120; ++i) joined += "a@b.com";
  EXPECT_EQ(linked(joined), "<A HREF=\"mailto:" + joined + "\">" + joined + "</A>");

  // Many near misses before the one ".com" that ends the token.
  std::string near_misses;
  // Each ".co" is followed by "." instead of "m", so it is no occurrence of ".com". That matters
  // because just the first occurrence is tested: "example.com.com" stays text. The finished token
  // has 904 characters.
  for (int i = 0; i < 300; ++i) near_misses += ".co";
  near_misses += ".com";
  EXPECT_EQ(linked(near_misses), "<A HREF=\"ftp://" + near_misses + "\">" + near_misses + "</A>");
}

// --- Image files ---

std::string gif_bytes(unsigned width, unsigned height) {
  // Width comes first and each number takes two bytes, low byte first: 120 by 40 gives 78 00 28
  // 00. Values must fit in 16 bits, as the casts drop anything higher.
  std::string bytes = "GIF89a";
  for (const unsigned v : {width, height}) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  // The length is given because two of the bytes are NUL; without it append would stop after the
  // first byte.
  bytes.append("\x80\x00\x00", 3);
  return bytes;
}

// Height comes before width and the high byte before the low one, the reverse of gif_bytes on both
// counts: 500 by 300 gives 01 2C 01 F4.
std::string jfif_bytes(unsigned width, unsigned height) {
  // The explicit 20 keeps the NULs inside, the first of which would otherwise end the string after
  // four bytes.
  std::string bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  bytes.append("\xFF\xC0\x00\x11\x08", 5);
  for (const unsigned v : {height, width}) {
    bytes.push_back(static_cast<char>(v >> 8));
    bytes.push_back(static_cast<char>(v & 0xFF));
  }
  bytes.append(std::string(10, '\x01'));
  return bytes;
}

// Changes the current directory for one test and goes back afterwards.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) {
    // With a null buffer getcwd allocates one itself, so it must be freed here once the path is
    // copied. On failure it returns null: nothing is copied, and free accepts null.
    char* saved = ::getcwd(nullptr, 0);
    if (saved != nullptr) saved_ = saved;
    std::free(saved);
    // gtest does not allow ASSERT_EQ in a constructor, as it returns from the function, so a
    // failed change is recorded and the test goes on.
    EXPECT_EQ(::chdir(path.c_str()), 0);
  }
  ~CurrentDirectory() { EXPECT_EQ(::chdir(saved_.c_str()), 0); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  // getcwd gives an absolute path, so it leads back from wherever the test went.
  std::string saved_;
};

TEST(LinkLineImages, SizesFromTheFile) {
  testing::ScopedTempDir dir;
  // Width and height differ in each file, so swapped numbers would show in the tags.
  testing::write_file(dir.file("logo.gif"), gif_bytes(120, 40));
  testing::write_file(dir.file("photo.jpg"), jfif_bytes(500, 300));
  // These eight bytes hold no width or height, so the tag expected for this file has neither.
  testing::write_file(dir.file("shot.png"), "\x89PNG\r\n\x1A\n");
  // Each path is part of the line as well as a file name, so the test needs a temporary path free
  // of delimiters such as spaces.
  const std::string gif = dir.file("logo.gif");
  const std::string jpg = dir.file("photo.jpg");
  const std::string png = dir.file("shot.png");
  EXPECT_EQ(linked(gif + " " + jpg + " " + png + "\n"),
            "<IMG src=\"" + gif + "\" WIDTH=120 HEIGHT=40 BORDER=0 ALT=\"" + gif + "\"> " +
                "<IMG src=\"" + jpg + "\" WIDTH=500 HEIGHT=300 BORDER=0 ALT=\"" + jpg + "\"> " +
                "<IMG src=\"" + png + "\" BORDER=0 ALT=\"" + png + "\">\n");
}

TEST(LinkLineImages, RelativeNamesUseTheCurrentDirectoryAndExactCase) {
  testing::ScopedTempDir dir;
  // 65535 is the largest value two bytes can hold; read as a signed number it would come out
  // negative.
  testing::write_file(dir.file("logo.gif"), gif_bytes(65535, 1));
  ASSERT_EQ(::mkdir(dir.file("pics").c_str(), 0755), 0);
  testing::write_file(dir.file("pics/Big.GIF"), gif_bytes(2, 3));
  // Declared after dir and so destroyed before it: the process goes back to its old directory
  // before dir's destructor runs.
  const CurrentDirectory inside(dir.path());
  // LOGO.GIF has no file under that spelling and so gets no size. This relies on a file system
  // that tells upper and lower case apart.
  EXPECT_EQ(linked("logo.gif pics/Big.GIF LOGO.GIF\n"),
            "<IMG src=\"logo.gif\" WIDTH=65535 HEIGHT=1 BORDER=0 ALT=\"logo.gif\"> "
            "<IMG src=\"pics/Big.GIF\" WIDTH=2 HEIGHT=3 BORDER=0 ALT=\"pics/Big.GIF\"> "
            "<IMG src=\"LOGO.GIF\" BORDER=0 ALT=\"LOGO.GIF\">\n");
}

// A name is probed once for the cache passed in: the file is not read again on later mentions,
// also in later lines.
TEST(LinkLineImages, EachNameIsProbedOnce) {
  testing::ScopedTempDir dir;
  const std::string logo = dir.file("logo.gif");
  const std::string tag =
      "<IMG src=\"" + logo + "\" WIDTH=120 HEIGHT=40 BORDER=0 ALT=\"" + logo + "\">";
  testing::write_file(logo, gif_bytes(120, 40));
  // Both calls must get this same cache; linked() would start a new one each time.
  ImageSizes images;
  const FileFolder here;
  std::string out;
  link_line(logo + " " + logo + "\n", false, images, here, out);
  // The file now says 1 by 1, so a second read would show as WIDTH=1 HEIGHT=1. The expected tag
  // keeps 120 by 40 for all three mentions.
  testing::write_file(logo, gif_bytes(1, 1));
  link_line(logo + "\n", false, images, here, out);
  EXPECT_EQ(out, tag + " " + tag + "\n" + tag + "\n");
}

TEST(LinkLineImages, FifoNamedLikeAnImageGetsNoSize) {
  testing::ScopedTempDir dir;
  const std::string fifo = dir.file("x.gif");
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // reading it like a plain file could hang the test. The name alone still earns an image tag.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(linked(fifo + "\n"), "<IMG src=\"" + fifo + "\" BORDER=0 ALT=\"" + fifo + "\">\n");
}

}  // namespace
}  // namespace lumivert
