// The user's configuration file: where it is, which runs it changes, how its options meet the
// command line's, and its errors.
#include "program/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

TEST(ConfigFile, PathFollowsXdgConfigHomeElseHome) {
  struct Case {
    const char* config_home;
    const char* home;
    std::string path;
  };
  // XDG_CONFIG_HOME counts only when it is an absolute path; unset, empty and relative values all
  // fall back to .config below HOME. With neither variable usable the path is empty, which means
  // that there is no file to look for.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/lumivert/options"},
      {nullptr, "/home/u", "/home/u/.config/lumivert/options"},
      {"", "/home/u", "/home/u/.config/lumivert/options"},
      {"relative/cfg", "/home/u", "/home/u/.config/lumivert/options"},
      {"/cfg", nullptr, "/cfg/lumivert/options"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The message prints "(unset)" for a null pointer, so an unset variable can be told from an
    // empty one.
    EXPECT_EQ(config_file_path(c.config_home, c.home), c.path)
        << (c.config_home ? c.config_home : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// The text is plain ASCII, so it reads the same whichever of the tests' character sets is chosen.
constexpr const char* Document = "Notes\n\nSee the harbour.\n";

// The status follows the form of the run: the single-file form gives 1 after a page and 0 after an
// error, the batch form 0 and 2. The two members with defaults let a row stop after its page.
struct Case {
  const char* name;
  const char* file;  // the configuration file; nullptr: a folder stands at its name
  std::vector<std::string> args;
  int status;
  std::string said;  // standard output and error; CONFIG stands for the file's path
  const char* page;  // the page looked at; nullptr: no n.html is written
  std::vector<std::string> page_has = {};
  bool as_without_file = false;  // the page is byte for byte the one a run without the file makes
};

std::string with_path(std::string text, const std::string& path) {
  // Each search starts again at the beginning of the text, so the path must not contain the word
  // CONFIG itself, or the loop would not end. The 6 is the length of that word.
  for (std::size_t at; (at = text.find("CONFIG")) != std::string::npos;) {
    text.replace(at, 6, path);
  }
  return text;
}

TEST(ConfigFile, ItsOptionsComeBeforeTheCommandLines) {
  const std::string usage = Usage;
  const Case cases[] = {
      {"the modern page for every run", "--html5\n", {"n.txt"}, 1, "", "n.html", {"<!DOCTYPE"}},
      {"a run naming no long option is left as it was",
       "--title=From the file\n--charset=KOI8-R\n",
       {"n.txt", "/s"},
       1,
       "",
       "n.html",
       {},
       true},
      {"even when the file is malformed", "--bogus\nnotes\n", {"n.txt"}, 1, "", "n.html", {}, true},
      {"or cannot be read", nullptr, {"n.txt"}, 1, "", "n.html", {}, true},
      {"a long option on the command line lets the file in",
       "--title=From the file\n",
       {"--charset=latin1", "n.txt"},
       1,
       "",
       "n.html",
       {"<TITLE>\nFrom the file\n</TITLE>"}},
      {"the command line's value replaces the file's",
       "--html5\n--title=File\n",
       {"--title=Line", "n.txt"},
       1,
       "",
       "n.html",
       {"<title>Line</title>"}},
      {"a repeatable option adds to the file's",
       "--html5\n--css=a.css\n",
       {"--css=b.css", "n.txt"},
       1,
       "",
       "n.html",
       {"href=\"a.css\">\n<link rel=\"stylesheet\" href=\"b.css\">"}},
      {"comments, blank lines, white space and CRLF",
       "# defaults\n\n  --html5 \r\n\t--lang=de\t\r\n   # indented\n--title=Two  words  \n",
       {"n.txt"},
       1,
       "",
       "n.html",
       {"<html lang=\"de\">", "<title>Two  words</title>"}},
      {"the modern page's options are left aside in a classic run",
       "--toc\n--css=a.css\n--lang=de\n",
       {"--title=T", "n.txt"},
       1,
       "",
       "n.html",
       {"<HTML>\n", "<TITLE>\nT\n</TITLE>"}},
      {"the batch form's options are left aside in a single run",
       "--html5\n--jobs=2\n--index\n--quiet\n",
       {"n.txt"},
       1,
       "",
       "n.html",
       {"<body>\n<h1"}},
      {"and apply to the batch form",
       "--index\n--quiet\n",
       {"--output-dir=out", "n.txt"},
       0,
       "",
       "out/index.html",
       {"<h1>Index of out</h1>"}},
      {"--no-config", "--bogus\n", {"--no-config", "--html5", "n.txt"}, 1, "", "n.html", {}},
      {"--version does not read it",
       "--bogus\n",
       {"--version"},
       0,
       std::string("lumivert ") + LUMIVERT_PROJECT_VERSION + "\n",
       nullptr},
      {"nor does /?", "--html5\n--bogus\n", {"/?", "n.txt"}, 0, usage, nullptr},
      {"an unknown option",
       "--title=x\n\n--bogus\n",
       {"--html5", "n.txt"},
       0,
       "CONFIG:3: ERROR: unknown option --bogus" + usage,
       nullptr},
      {"a line that is no long option",
       "-s\n",
       {"--html5", "n.txt"},
       0,
       "CONFIG:1: ERROR: not a long option: -s",
       nullptr},
      {"an option only the command line gives",
       "--output-dir=site\n",
       {"--html5", "n.txt"},
       0,
       "CONFIG:1: ERROR: not an option for the configuration file: --output-dir=site",
       nullptr},
      {"a bad value",
       "--html5\n--lang=en_US\n",
       {"--html5", "n.txt"},
       0,
       "CONFIG:2: ERROR: not a language code: en_US",
       nullptr},
      {"a folder at its name",
       nullptr,
       {"--html5", "n.txt"},
       0,
       " ERROR in reading the configuration file CONFIG",
       nullptr},
      {"the batch form's usage error",
       "--bogus\n",
       {"--batch", "n.txt"},
       2,
       "CONFIG:1: ERROR: unknown option --bogus" + usage,
       nullptr},
      {"the batch form's bad value",
       "--jobs=0\n",
       {"--batch", "n.txt"},
       2,
       "CONFIG:1: ERROR: --jobs needs a whole number from 1 to 1024: --jobs=0\n",
       nullptr},
      {"the batch form with a folder at its name",
       nullptr,
       {"--batch", "n.txt"},
       2,
       " ERROR in reading the configuration file CONFIG\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("n.txt"), Document);
    // This is the path that config_file_path builds from the XDG_CONFIG_HOME given to the run
    // below, so the two must be kept in step.
    const std::string path = dir.file("xdg/lumivert/options");
    fs::create_directories(dir.file("xdg/lumivert"));
    if (c.file != nullptr) {
      write_file(path, c.file);
    } else {
      // A folder exists but cannot be read as a file, even by root, so the reading error appears
      // whoever runs the tests.
      fs::create_directories(path);
    }
    const ProgramResult result = run_in(dir, c.args, {"XDG_CONFIG_HOME=" + dir.file("xdg")});
    EXPECT_EQ(result.status, c.status);
    // Both streams are joined, so an empty expected text means that the run was silent on each of
    // them.
    EXPECT_EQ(result.out + result.err, with_path(c.said, path));
    // Where no page is expected there is nothing to read, so the rest of the checks are passed
    // over.
    if (c.page == nullptr) {
      EXPECT_FALSE(file_exists(dir.file("n.html")));
      continue;
    }
    const std::string page = read_file(dir.file(c.page));
    // Only fragments are looked for, which leaves the rest of the page free to change. A fragment
    // that spans two lines also fixes their order, as with a.css before b.css.
    for (const std::string& part : c.page_has) {
      EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
    if (c.as_without_file) {
      // The first page must go before the second run, or the comparison could read it again and
      // pass. The second run is given no XDG_CONFIG_HOME, so it does not find the file made above.
      fs::remove(dir.file(c.page));
      ASSERT_EQ(run_in(dir, c.args).status, c.status);
      EXPECT_EQ(read_file(dir.file(c.page)), page);
    }
  }
}

// XDG_CONFIG_HOME's file, else HOME's: each says which language the page gets.
TEST(ConfigFile, TheRunReadsTheFileWhereTheEnvironmentSays) {
  struct Where {
    std::string config_home;  // relative to the test's folder when it begins with no "/"
    const char* lang;
  };
  ScopedTempDir dir;
  write_file(dir.file("n.txt"), Document);
  fs::create_directories(dir.file("xdg/lumivert"));
  fs::create_directories(dir.file("home/.config/lumivert"));
  // The two files differ only in their language, so the page's lang attribute tells which one was
  // read.
  write_file(dir.file("xdg/lumivert/options"), "--html5\n--lang=de\n");
  write_file(dir.file("home/.config/lumivert/options"), "--html5\n--lang=fr\n");
  // The last value is relative, and a folder of that name does exist in the test's folder. Getting
  // "fr" and not "de" shows that the relative path was passed over in favour of HOME.
  const Where cases[] = {{dir.file("xdg"), "de"}, {"", "fr"}, {"xdg", "fr"}};
  for (const Where& c : cases) {
    SCOPED_TRACE(c.config_home);
    // Each run writes n.html again over the last one, so the page has to be read inside the loop.
    const ProgramResult result =
        run_in(dir, {"n.txt"}, {"XDG_CONFIG_HOME=" + c.config_home, "HOME=" + dir.file("home")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(read_file(dir.file("n.html")).find(std::string("<html lang=\"") + c.lang + "\">"),
              std::string::npos);
  }
}

// A gateway's environment is a web server's: its page is never the user's choice.
TEST(ConfigFile, GatewayModeNeverReadsIt) {
  ScopedTempDir dir;
  fs::create_directories(dir.file("xdg/lumivert"));
  // Either line would show if the file were read: --html5 would change the page, and --bogus would
  // stop the run with an error.
  write_file(dir.file("xdg/lumivert/options"), "--html5\n--bogus\n");
  write_file(dir.file("lumivert.gate"), "");
  write_file(dir.file("lumivert.txt"), Document);
  // --title is a long option, which in an ordinary run would let the file in, so only gateway mode
  // can be what keeps it out.
  const ProgramResult result = run_in(
      dir, {"--title=Given"}, {"GATEWAY_INTERFACE=CGI/1.1", "XDG_CONFIG_HOME=" + dir.file("xdg")});
  // A page was made, so the status is the 1 of a successful single run.
  EXPECT_EQ(result.status, 1);
  // The classic "<HTML>" directly after the header and its blank line shows that neither --html5
  // nor an error message took effect.
  EXPECT_TRUE(result.out.starts_with("Content-type: text/html; charset=windows-1252\n\n<HTML>"))
      << result.out;
}

}  // namespace
}  // namespace lumivert::testing
