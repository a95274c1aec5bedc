// Gateway runs: under a web server's CGI, a gate file in the current folder makes the program a
// page server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

// The tests run in the C locale, and their documents are ASCII.
constexpr const char* Header = "Content-type: text/html; charset=windows-1252\n\n";
constexpr const char* DefaultBody =
    "\n<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\" LINK=\"#0000AA\" VLINK=\"#777777\">\n";
constexpr const char* DefaultClosing = "\n</BODY>\n</HTML>\n";
constexpr const char* Document = "Ferry timetable\n\nBoats leave every hour & on the hour.\n";
// What a web server's CGI puts in every script's environment.
constexpr const char* UnderCgi = "GATEWAY_INTERFACE=CGI/1.1";

// The page an ordinary run makes of the same document, with the gate file's lines put in.
std::string ordinary_page(const std::string& body, const std::string& closing) {
  ScopedTempDir dir;
  write_file(dir.file("doc.txt"), Document);
  EXPECT_EQ(run_in(dir, {"doc.txt"}).status, 1);
  std::string page = read_file(dir.file("doc.html"));
  page.replace(page.find(DefaultBody), std::string(DefaultBody).size(), body);
  page.replace(page.rfind(DefaultClosing), std::string(DefaultClosing).size(),
               closing + "</HTML>\n");
  return page;
}

TEST(Gateway, ServesThePageWithTheGateFileLines) {
  struct Case {
    const char* name;
    std::string gate;
    std::string body;
    std::string closing;
  };
  const Case cases[] = {
      {"two lines", "<BODY BGCOLOR=\"#EEEEFF\">\n<P>Back to <A HREF=\"/\">home</A>\n",
       "<BODY BGCOLOR=\"#EEEEFF\">\n", "<P>Back to <A HREF=\"/\">home</A>\n"},
      {"one line", "<BODY>\n", "<BODY>\n", "\n</BODY>\n"},
      {"empty", "", DefaultBody, "\n</BODY>\n"},
      {"empty first line", "\n</BODY>\n", "\n", "</BODY>\n"},
      {"crlf lines", "<BODY>\r\n</BODY>\r\n", "<BODY>\n", "</BODY>\n"},
      {"last line without line end", "<BODY>\n</BODY>", "<BODY>\n", "</BODY>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("lumivert.gate"), c.gate);
    write_file(dir.file("lumivert.txt"), Document);
    // Switches have no effect here: no usage, no address section, no mail mode.
    const ProgramResult result = run_in(dir, {"/a", "/m", "/?", "other.txt"}, {UnderCgi});
    EXPECT_EQ(result.out, Header + ordinary_page(c.body, c.closing));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(file_exists(dir.file("lumivert.txt")));
    EXPECT_EQ(read_file(dir.file("lumivert.gate")), c.gate);
  }
}

TEST(Gateway, LongGateLinesAreUsedWhole) {
  ScopedTempDir dir;
  const std::string body = "<BODY CLASS=\"" + std::string(10000, 'x') + "\">\n";
  const std::string closing = "<!--" + std::string(10000, 'y') + "-->\n";
  write_file(dir.file("lumivert.gate"), body + closing);
  write_file(dir.file("lumivert.txt"), Document);
  const ProgramResult result = run_in(dir, {}, {UnderCgi});
  EXPECT_EQ(result.out, Header + ordinary_page(body, closing));
  EXPECT_EQ(result.status, 1);
}

TEST(Gateway, MissingInputDeletesNothing) {
  ScopedTempDir dir;
  write_file(dir.file("lumivert.gate"), "<BODY>\n");
  const ProgramResult result = run_in(dir, {}, {UnderCgi});
  EXPECT_EQ(result.out, "Content-type: text/html\n\n ERROR in opening input file lumivert.txt");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(file_exists(dir.file("lumivert.gate")));
}

TEST(Gateway, TooLongInputIsRefusedAndDeleted) {
  ScopedTempDir dir;
  write_file(dir.file("lumivert.gate"), "<BODY>\n");
  std::string lines;
  for (int i = 0; i < 8193; ++i) lines += "line\n";
  write_file(dir.file("lumivert.txt"), lines);
  const ProgramResult result = run_in(dir, {}, {UnderCgi});
  EXPECT_EQ(result.out,
            std::string(Header) + "\nFile too long, (more than 8192 lines) sorry. lumivert.txt\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(file_exists(dir.file("lumivert.txt")));
}

// --- The modern page ---

constexpr const char* ModernHeader = "Content-Type: text/html; charset=utf-8\n\n";

// The page an ordinary run makes with the same options, to standard output.
std::string ordinary_modern_page(const std::vector<std::string>& options) {
  ScopedTempDir dir;
  write_file(dir.file("doc.txt"), Document);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"doc.txt", "-"});
  return run_in(dir, args).out;
}

// The script's command line brings the page's options; the gate file's lines, markup of the
// classic page, are not used. A query without "=" may reach a script as its arguments, so then the
// command line is not read at all.
TEST(Gateway, ModernPageFromTheScriptsOptions) {
  const std::vector<std::string> options = {"--html5", "--fragment", "--title=Ferries"};
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {"no query", {UnderCgi}, ModernHeader + ordinary_modern_page(options)},
      {"a query of fields",
       {UnderCgi, "QUERY_STRING=a=1&b=2"},
       ModernHeader + ordinary_modern_page(options)},
      {"an empty query", {UnderCgi, "QUERY_STRING="}, ModernHeader + ordinary_modern_page(options)},
      {"a search query",
       {UnderCgi, "QUERY_STRING=--html5+--fragment"},
       Header + ordinary_page("<BODY>\n", "\n</BODY>\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("lumivert.gate"), "<BODY>\n");
    write_file(dir.file("lumivert.txt"), Document);
    const ProgramResult result = run_in(dir, options, c.env);
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(file_exists(dir.file("lumivert.txt")));
  }
}

TEST(Gateway, ModernPageErrorsAreAnswered) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool gate_file_has_input;
    std::string expected;
  };
  const Case cases[] = {
      {"no input",
       {"--html5"},
       false,
       std::string(ModernHeader) + " ERROR in opening input file lumivert.txt"},
      {"an option that needs --html5",
       {"--css=site.css"},
       true,
       "Content-type: text/html\n\n ERROR: this option needs --html5: --css"},
      {"a bad language tag",
       {"--html5", "--lang=x y"},
       true,
       "Content-type: text/html\n\n ERROR: not a language code: x y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("lumivert.gate"), "<BODY>\n");
    if (c.gate_file_has_input) write_file(dir.file("lumivert.txt"), Document);
    const ProgramResult result = run_in(dir, c.args, {UnderCgi});
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.status, 0);
    // A refused request keeps its input.
    EXPECT_EQ(file_exists(dir.file("lumivert.txt")), c.gate_file_has_input);
  }
}

// A script's --charset names its documents' character set as it does an ordinary run's: the page
// and the header follow it, and a name the program does not know is refused.
TEST(Gateway, CharsetOptionShapesThePage) {
  const std::string document = "Caf\xe9 \x8e\xa0\n\nBoats leave every hour.\n";
  struct Case {
    std::vector<std::string> options;
    std::string header;  // then the ordinary run's page; with no header, the whole response
    int status;
  };
  const Case cases[] = {
      {{"--charset=UTF-8"}, "Content-type: text/html; charset=UTF-8\n\n", 1},
      {{"--charset=CP866"}, "Content-type: text/html; charset=IBM866\n\n", 1},
      {{"--charset=CP850"}, "Content-type: text/html\n\n", 1},
      {{"--html5", "--charset=CP866"}, ModernHeader, 1},
      {{"--charset=EBCDIC"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    ScopedTempDir dir;
    write_file(dir.file("doc.txt"), document);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"doc.txt", "-"});
    const std::string page = run_in(dir, args).out;
    write_file(dir.file("lumivert.gate"), "");
    write_file(dir.file("lumivert.txt"), document);
    const ProgramResult result = run_in(dir, c.options, {UnderCgi});
    EXPECT_EQ(result.out, c.header.empty()
                              ? "Content-type: text/html\n\n ERROR: unknown character set EBCDIC"
                              : c.header + page);
    EXPECT_EQ(result.status, c.status);
  }
}

// --- Which runs are gateway runs ---

enum class Gate { RegularFile, LinkToRegularFile, Fifo, LinkToFifo, Folder };

void make_gate(const ScopedTempDir& dir, Gate gate) {
  const std::string name = dir.file("lumivert.gate");
  switch (gate) {
    case Gate::RegularFile: write_file(name, "<BODY>\n"); break;
    case Gate::LinkToRegularFile:
      write_file(dir.file("site.gate"), "<BODY>\n");
      ASSERT_EQ(::symlink("site.gate", name.c_str()), 0);
      break;
    case Gate::Fifo: ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); break;
    case Gate::LinkToFifo:
      ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
      ASSERT_EQ(::symlink("pipe", name.c_str()), 0);
      break;
    case Gate::Folder: ASSERT_EQ(::mkdir(name.c_str(), 0755), 0); break;
  }
}

// A gateway run needs both a web server's CGI (GATEWAY_INTERFACE, even empty) and a gate file that
// is a regular file or a link to one. Any other run is an ordinary one: "/?" shows the usage and
// lumivert.txt stays. Opening a FIFO would wait for a writer forever; the timeout catches that.
TEST(Gateway, NeedsCgiAndARegularGateFile) {
  struct Case {
    const char* name;
    Gate gate;
    std::vector<std::string> env;
    bool gateway;
  };
  const Case cases[] = {
      {"regular file under CGI", Gate::RegularFile, {UnderCgi}, true},
      {"empty GATEWAY_INTERFACE", Gate::RegularFile, {"GATEWAY_INTERFACE="}, true},
      {"link to a regular file under CGI", Gate::LinkToRegularFile, {UnderCgi}, true},
      {"regular file without CGI", Gate::RegularFile, {}, false},
      {"link to a regular file without CGI", Gate::LinkToRegularFile, {}, false},
      {"FIFO under CGI", Gate::Fifo, {UnderCgi}, false},
      {"link to a FIFO under CGI", Gate::LinkToFifo, {UnderCgi}, false},
      {"folder under CGI", Gate::Folder, {UnderCgi}, false},
  };
  ScopedTempDir plain;
  const std::string usage = run_in(plain, {"/?"}).out;
  const std::string page = Header + ordinary_page("<BODY>\n", "\n</BODY>\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    make_gate(dir, c.gate);
    write_file(dir.file("lumivert.txt"), Document);
    ProgramRun run;
    run.args = {"/?"};
    run.cwd = dir.path();
    run.env = c.env;
    run.timeout_seconds = 30;
    const ProgramResult result = run_program(run);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.gateway ? page : usage);
    EXPECT_EQ(result.status, c.gateway ? 1 : 0);
    EXPECT_EQ(file_exists(dir.file("lumivert.txt")), !c.gateway);
    if (!c.gateway) {
      EXPECT_EQ(read_file(dir.file("lumivert.txt")), Document);
    }
  }
}

}  // namespace
}  // namespace lumivert::testing
