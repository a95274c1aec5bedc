/*
 * Feeds hand-made argument lists to parse_command_line and checks the options it fills in. Each
 * case is a row of arguments and one expected string; after parsing, a describing function turns
 * the options into such a string, and the two are compared. One function renders switches, names,
 * the code page and the action, the other the modern page's settings, and both share the same row
 * type. A field or error that the chosen function does not render is not checked by that case.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivert {
namespace {

// The form of the expected string depends on the test: the first two tests compare it with
// describe, and ModernPageOptions with describe_modern, whose words differ from the form given
// below.
struct ParseCase {
  const char* name;
  std::vector<const char*> args;
  const char* expected;  // flags "?aemnprs" that are set, then "|input|output", then "|forced code
                         // page", then "|3" for too many names, "|help" or "|version" for
                         // --help or --version, then "|!option ARG" or "|!charset ARG" for an
                         // error
};

std::string describe(const RunOptions& o) {
  // Letters are added in a fixed order, whatever the order of the arguments, so "/abc" followed by
  // "-s" gives "as".
  std::string flags;
  if (o.show_usage) flags += '?';
  if (o.page.address_section) flags += 'a';
  if (o.start_webexplorer) flags += 'e';
  if (o.page.mail) flags += 'm';
  if (o.start_netscape) flags += 'n';
  if (o.page.force_cp850) flags += 'p';
  if (o.page.force_cp866) flags += 'r';
  if (o.page.smart_anchors) flags += 's';
  std::string names = o.too_many_names ? "|3" : "";
  if (o.action == Action::Help) names += "|help";
  if (o.action == Action::Version) names += "|version";
  std::string error;
  // Only these two errors are shown. Any other error leaves the string as if there were none, so
  // cases about languages or --html5 belong with describe_modern.
  if (o.error == CommandLineError::UnknownOption) error = "|!option " + o.error_argument;
  if (o.error == CommandLineError::UnknownCharset) error = "|!charset " + o.error_argument;
  // A name that was not given shows as "-none-", which keeps it apart from the name "-".
  return flags + "|" + (o.has_input ? o.input_name : "-none-") + "|" +
         (o.has_output ? o.output_name : "-none-") + "|" +
         (o.page.forced_code_page ? std::to_string(*o.page.forced_code_page) : "-") + names + error;
}

void expect_parsed(const ParseCase& c) {
  SCOPED_TRACE(c.name);
  // The first element takes the place of the program's name, so the case's own arguments start at
  // index 1.
  std::vector<const char*> argv = {"lumivert"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  RunOptions options;
  // No null pointer follows the last argument here, so the parser has to stop by the count.
  parse_command_line(static_cast<int>(argv.size()), argv.data(), options);
  EXPECT_EQ(describe(options), c.expected);
}

TEST(ParseCommandLine, SwitchesAndNames) {
  // An argument that begins with a slash is a switch unless it holds a dot: "/m" sets the flag,
  // while "/m." and "/tmp/in.txt" are names. Only the character after the slash or dash matters,
  // in either case. "/r" then "/p" leaves both flags set, but the later one decides the code page,
  // 850. A third name leaves the first two as they were.
  const ParseCase cases[] = {
      {"nothing", {}, "|-none-|-none-|-"},
      {"upper case switch", {"/A"}, "a|-none-|-none-|-"},
      {"only the second character counts", {"/abc", "-s"}, "as|-none-|-none-|-"},
      {"unknown and bare switches ignored", {"/x", "/"}, "|-none-|-none-|-"},
      {"absolute path is a name", {"/tmp/in.txt"}, "|/tmp/in.txt|-none-|-"},
      {"lone dash is a name", {"-", "-"}, "|-|-|-"},
      {"names keep their case", {"README.TXT"}, "|README.TXT|-none-|-"},
      {"a third name is too many", {"in.txt", "x.html", "y.html"}, "|in.txt|x.html|-|3"},
      {"a name at the root holds a dot", {"notes.txt", "/notes.html"}, "|notes.txt|/notes.html|-"},
      {"a switch holds no dot", {"/m.", "/m"}, "m|/m.|-none-|-"},
      {"later code page switch decides", {"/r", "/p"}, "pr|-none-|-none-|850"},
      {"866 after 850", {"-p", "-R"}, "pr|-none-|-none-|866"},
      {"every switch", {"/?", "/e", "/n", "/m", "f"}, "?emn|f|-none-|-"},
  };
  for (const ParseCase& c : cases) expect_parsed(c);
}

// "--name" and "--name=value"; --charset is a code page switch that leaves the language alone.
TEST(ParseCommandLine, LongOptions) {
  // Parsing goes on after an error, so in "--charset UTF-8" the option is refused and UTF-8 still
  // becomes the input's name. The first error is the one kept. Option names are compared exactly,
  // while character set names ignore case, dashes and underscores. With "/p" and then a charset,
  // the "p" flag stays although the code page is now 1208.
  const ParseCase cases[] = {
      {"charset by the locale's name", {"--charset=KOI8-R"}, "|-none-|-none-|878"},
      {"case, dash and underscore ignored", {"--charset=Windows_1251"}, "|-none-|-none-|1251"},
      {"latin1", {"--charset=Latin-1"}, "|-none-|-none-|437"},
      {"utf-8", {"--charset=utf-8", "in.txt"}, "|in.txt|-none-|1208"},
      {"later than /p wins", {"/p", "--charset=utf-8"}, "p|-none-|-none-|1208"},
      {"/r later than charset wins", {"--charset=utf-8", "/r"}, "r|-none-|-none-|866"},
      {"unknown character set", {"--charset=EBCDIC"}, "|-none-|-none-|-|!charset EBCDIC"},
      {"empty character set", {"--charset="}, "|-none-|-none-|-|!charset "},
      {"a value only after =", {"--charset", "UTF-8"}, "|UTF-8|-none-|-|!option --charset"},
      {"help takes no value", {"--help=me"}, "|-none-|-none-|-|!option --help=me"},
      {"case matters", {"--Charset=UTF-8"}, "|-none-|-none-|-|!option --Charset=UTF-8"},
      {"unknown option", {"a.txt", "--html"}, "|a.txt|-none-|-|!option --html"},
      {"the first error counts", {"--x", "--charset=nope"}, "|-none-|-none-|-|!option --x"},
      {"help asks for the help", {"--help", "a.txt"}, "|a.txt|-none-|-|help"},
      {"the first of help and version counts", {"--version", "--help"}, "|-none-|-none-|-|version"},
      {"version takes no value", {"--version=2"}, "|-none-|-none-|-|!option --version=2"},
      {"two dashes are an ignored switch", {"--"}, "|-none-|-none-|-"},
  };
  for (const ParseCase& c : cases) expect_parsed(c);
}

// The modern page's options, as the page frame and the run read them.
std::string describe_modern(const RunOptions& o) {
  // The parts appear in a fixed order, except that style sheets keep the order in which they were
  // given.
  std::string text = o.page.html5() ? "html5" : "classic";
  if (o.page.fragment) text += " fragment";
  if (o.page.no_style) text += " no-style";
  for (const std::string& css : o.page.css) text += " css=" + css;
  // The title is optional rather than merely empty, so "--title=" shows as " title=" and can be
  // told from no title at all.
  if (o.page.title) text += " title=" + *o.page.title;
  if (!o.page.lang.empty()) text += " lang=" + o.page.lang;
  if (!o.page.forced_charset.empty()) text += " decode=" + std::string(o.page.forced_charset);
  if (o.error == CommandLineError::BadLanguage) text += " !lang " + o.error_argument;
  if (o.error == CommandLineError::NeedsHtml5) text += " !needs " + o.error_argument;
  if (o.error == CommandLineError::UnknownOption) text += " !option " + o.error_argument;
  return text;
}

TEST(ParseCommandLine, ModernPageOptions) {
  // Only the first "=" splits an option, so "--title=A = B" gives the title "A = B". A refused
  // language is reported and not stored, hence "!lang en_US" without "lang=". An option that needs
  // --html5 is stored all the same, and the error names the first such option without its value.
  // Latin-1 and IBM437 are told apart here by the way they are decoded.
  const ParseCase cases[] = {
      {"the profile alone", {"--html5", "a.txt"}, "html5"},
      {"every option, in any order with switches",
       {"/s", "--fragment", "--html5", "--no-style", "--lang=pt-BR", "a.txt", "--title=A = B"},
       "html5 fragment no-style title=A = B lang=pt-BR"},
      {"css repeats in order",
       {"--html5", "--css=a.css", "--css=b.css?x=1&y=2"},
       "html5 css=a.css css=b.css?x=1&y=2"},
      {"the later title wins", {"--title=one", "--title=two"}, "classic title=two"},
      {"an empty title", {"--title="}, "classic title="},
      {"title works in the classic page", {"--title=Notes", "a.txt"}, "classic title=Notes"},
      {"how each character set is decoded", {"--charset=latin1"}, "classic decode=ISO-8859-1"},
      {"a DOS code page", {"--charset=IBM437"}, "classic decode=CP437"},
      {"/p", {"/p"}, "classic decode=CP850"},
      {"the later choice", {"--charset=KOI8-R", "/r"}, "classic decode=CP866"},
      {"three subtags", {"--html5", "--lang=sr-Latn-RS"}, "html5 lang=sr-Latn-RS"},
      {"an underscore is no tag", {"--html5", "--lang=en_US"}, "html5 !lang en_US"},
      {"an empty tag", {"--html5", "--lang="}, "html5 !lang "},
      {"a one-letter language", {"--html5", "--lang=e"}, "html5 !lang e"},
      {"a subtag too long", {"--html5", "--lang=en-abcdefghi"}, "html5 !lang en-abcdefghi"},
      {"a digit first", {"--html5", "--lang=1en"}, "html5 !lang 1en"},
      {"an attribute's quote", {"--html5", "--lang=en\"x"}, "html5 !lang en\"x"},
      {"fragment needs the profile", {"--fragment", "a.txt"}, "classic fragment !needs --fragment"},
      {"the first such option is named",
       {"--no-style", "--css=x.css"},
       "classic no-style css=x.css !needs --no-style"},
      {"a value is no part of the name", {"--lang=de"}, "classic lang=de !needs --lang"},
      {"html5 takes no value", {"--html5=yes"}, "classic !option --html5=yes"},
      {"fragment takes no value", {"--html5", "--fragment=1"}, "html5 !option --fragment=1"},
      {"css needs its value", {"--html5", "--css"}, "html5 !option --css"},
  };
  // The steps are those of expect_parsed, with the other describing function.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const char*> argv = {"lumivert"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunOptions options;
    parse_command_line(static_cast<int>(argv.size()), argv.data(), options);
    EXPECT_EQ(describe_modern(options), c.expected);
  }
}

}  // namespace
}  // namespace lumivert
