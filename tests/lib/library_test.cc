// The C library as a caller sees it, through the shared library: its pages against the
// program's, its errors, its files, and conversions from several threads at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "lumivert.h"
#include "support/temp_dir.h"

namespace lumivert {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::ScopedTempDir;

// The date the program's test runs give their pages (1998-03-07).
constexpr const char* Epoch = "889228800";

// Takes the path below tests/golden, the in folder included: "addresses/in/links.txt" is read from
// tests/golden/addresses/in/links.txt in the source tree, so the tests need that tree at run time.
std::string golden_input(const std::string& case_and_name) {
  return testing::read_file(std::string(LUMIVERT_SOURCE_DIR) + "/tests/golden/" + case_and_name);
}

// The write function most tests hand to the library. context must point to a std::string; bytes
// are appended because a page may arrive in several pieces. Returning 0 asks for more, where
// refuse below returns 1 to stop the conversion.
int append_to_string(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

struct Conversion {
  lumivert_status status = LUMIVERT_OK;
  std::string page;
  std::string message;  // "(none)" when the library gave none
};

// Empty input goes in as a null pointer with size 0, so the tests with an empty document also
// cover that pair. The message is copied into a string before lumivert_free gives it back; callers
// of this function have nothing to release.
Conversion convert(const lumivert_options& options, const std::string& input) {
  Conversion result;
  char* message = nullptr;
  result.status = lumivert_convert(&options, input.empty() ? nullptr : input.data(), input.size(),
                                   append_to_string, &result.page, &message);
  result.message = message == nullptr ? "(none)" : message;
  lumivert_free(message);
  return result;
}

// Fixture of the tests that convert. program_page gives the program the same date, without which a
// byte comparison could fail on the date alone. SetUp runs before the test body starts any thread,
// which matters because setenv must not run while another thread reads the environment.
class Library : public ::testing::Test {
 protected:
  // The library reads the same variable as the program for its pages' date.
  void SetUp() override { ::setenv("SOURCE_DATE_EPOCH", Epoch, 1); }
};

// --- The program's pages ---

struct SameAsProgram {
  // One page asked for in two ways. args and set must say the same thing, args as command line
  // options and set as fields of lumivert_options; when one gets a new option, the other needs it
  // too.
  const char* what;
  const char* document;           // under tests/golden; "" for an empty document
  std::vector<std::string> args;  // the program's options
  std::function<void(lumivert_options&)> set;
};

// The page the program makes of document under the name doc.txt, with args, in a UTF-8 locale;
// in mail mode (/m), of a folder holding it as the mail doc.001.
std::string program_page(const std::string& document, const std::vector<std::string>& args) {
  const ScopedTempDir dir;
  const bool mail = std::find(args.begin(), args.end(), "/m") != args.end();
  testing::write_file(dir.file(mail ? "doc.001" : "doc.txt"), document);
  ProgramRun run;
  run.cwd = dir.path();
  // Mail mode gets no file names, only its options, and works on the current folder; that is why
  // cwd is set and why the mail must lie there as doc.001.
  if (!mail) run.args = {"doc.txt", "doc.html"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.env = {"LC_ALL=C.UTF-8", std::string("SOURCE_DATE_EPOCH=") + Epoch};
  const ProgramResult result = testing::run_program(run);
  // The run is expected to end with status 1, not 0. This is EXPECT and not ASSERT because the
  // ASSERT macros return without a value, which a function returning a string does not allow.
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  // Both ways of running leave the page under this name: it is given as the output for a text, and
  // expected for the mail doc.001.
  return testing::read_file(dir.file("doc.html"));
}

TEST_F(Library, PagesAreTheProgramsByteForByte) {
  const auto html5 = [](lumivert_options& o) { o.profile = LUMIVERT_HTML5; };
  const std::vector<SameAsProgram> cases = {
      {"classic", "addresses/in/links.txt", {}, [](lumivert_options&) {}},
      {"classic, smart anchors and address section",
       "addresses/in/links.txt",
       {"/s", "/a"},
       [](lumivert_options& o) { o.smart_anchors = o.address_section = 1; }},
      {"classic, Latin-1 bytes", "html5_national/in/latin.txt", {}, [](lumivert_options&) {}},
      {"classic, UTF-8", "html5_national/in/utf8.txt", {}, [](lumivert_options&) {}},
      {"classic, CP866 named",
       "html5_national/in/latin.txt",
       {"--charset=CP866"},
       [](lumivert_options& o) { o.charset = "CP866"; }},
      {"classic, a title",
       "html5_report/in/report.txt",
       {"--title=Q3 & more"},
       [](lumivert_options& o) { o.title = "Q3 & more"; }},
      {"classic, empty", "", {}, [](lumivert_options&) {}},
      {"classic, mail", "html5_mail/in/msg.001", {"/m"}, [](lumivert_options& o) { o.mail = 1; }},
      {"modern", "html5_report/in/report.txt", {"--html5"}, html5},
      {"modern, Latin-1 bytes", "html5_national/in/latin.txt", {"--html5"}, html5},
      {"modern, every page option",
       "html5_report/in/report.txt",
       {"--html5", "--css=a.css", "--css=b.css?x=1&y=2", "--lang=de-CH", "--toc", "--no-style",
        "--title=Bericht", "/a"},
       [](lumivert_options& o) {
         // static because options keep only the pointer: the conversion runs after this lambda has
         // returned, when a local array would be gone.
         static const char* const css[] = {"a.css", "b.css?x=1&y=2"};
         o.profile = LUMIVERT_HTML5;
         o.css = css;
         o.css_count = 2;
         o.lang = "de-CH";
         o.toc = o.no_style = o.address_section = 1;
         o.title = "Bericht";
       }},
      {"modern fragment",
       "html5_report/in/report.txt",
       {"--html5", "--fragment"},
       [](lumivert_options& o) { o.profile = LUMIVERT_HTML5, o.fragment = 1; }},
      {"modern, the name as title", "", {"--html5"}, html5},
      {"modern mail",
       "html5_mail/in/msg.001",
       {"--html5", "/m"},
       [](lumivert_options& o) { o.profile = LUMIVERT_HTML5, o.mail = 1; }},
  };
  for (const SameAsProgram& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty name stands for an empty document and must not reach golden_input, which would then
    // try to read the golden folder itself.
    const std::string document = *c.document == '\0' ? "" : golden_input(c.document);
    lumivert_options options = lumivert_default_options();
    // The same name as the program's input. It shows in the page when the document offers no
    // title, as in the case of the empty modern page. Set before c.set, so a case could still
    // replace it.
    options.name = "doc.txt";
    c.set(options);
    const Conversion result = convert(options, document);
    ASSERT_EQ(result.status, LUMIVERT_OK) << result.message;
    EXPECT_EQ(result.message, "(none)");
    EXPECT_EQ(result.page, program_page(document, c.args));
  }
}

// --- Errors ---

struct Refusal {
  const char* what;
  // Called twice for a case, once with a place for the message and once with nullptr, so each call
  // must build its own options and counters and leave nothing behind for the next.
  std::function<lumivert_status(char** message)> call;
  lumivert_status status;
  const char* message;  // a part of the message
};

// Converts with the default options as changed by set, and hands message on untouched, null
// included. The page is dropped, since the callers look only at status and message.
lumivert_status convert_with(const std::function<void(lumivert_options&)>& set,
                             const std::string& input, char** message) {
  lumivert_options options = lumivert_default_options();
  set(options);
  std::string page;
  return lumivert_convert(&options, input.data(), input.size(), append_to_string, &page, message);
}

// Refuses the first piece it gets and counts its calls in the int behind context, which lets the
// test see whether the library calls again after being refused.
int refuse(void* context, const char*, std::size_t) {
  ++*static_cast<int*>(context);
  return 1;
}

TEST_F(Library, ErrorsComeAsCodesWithAMessage) {
  std::string many_lines;
  // 8,200 lines are just over the 8,192 the classic page takes, and at 5 bytes each come to 41,000
  // bytes, far below the default limit of 64 MiB, so the line count is what is refused.
  for (int i = 0; i < 8200; ++i) many_lines += "line\n";
  const std::vector<Refusal> cases = {
      {"no options",
       [](char** m) { return lumivert_convert(nullptr, "x", 1, append_to_string, nullptr, m); },
       LUMIVERT_BAD_ARGUMENT, "options is NULL"},
      {"no write function",
       [](char** m) {
         const lumivert_options o = lumivert_default_options();
         return lumivert_convert(&o, "x", 1, nullptr, nullptr, m);
       },
       LUMIVERT_BAD_ARGUMENT, "write is NULL"},
      {"no input but a size",
       [](char** m) {
         // Only a null input with a size above 0 is an error; convert passes null with size 0 for
         // an empty document and expects that to succeed.
         const lumivert_options o = lumivert_default_options();
         std::string page;
         return lumivert_convert(&o, nullptr, 3, append_to_string, &page, m);
       },
       LUMIVERT_BAD_ARGUMENT, "input is NULL"},
      {"an unknown profile",
       [](char** m) { return convert_with([](lumivert_options& o) { o.profile = 7; }, "x", m); },
       LUMIVERT_BAD_ARGUMENT, "profile"},
      {"an unknown character set",
       [](char** m) {
         return convert_with([](lumivert_options& o) { o.charset = "EBCDIC-9"; }, "x", m);
       },
       LUMIVERT_BAD_ARGUMENT, "unknown character set: EBCDIC-9"},
      {"a bad language tag",
       [](char** m) {
         return convert_with(
             [](lumivert_options& o) { o.profile = LUMIVERT_HTML5, o.lang = "e n"; }, "x", m);
       },
       LUMIVERT_BAD_ARGUMENT, "not a language tag: e n"},
      {"a modern option on the classic page",
       [](char** m) { return convert_with([](lumivert_options& o) { o.toc = 1; }, "x", m); },
       LUMIVERT_BAD_ARGUMENT, "toc needs the modern profile"},
      {"style sheets without addresses",
       [](char** m) {
         return convert_with(
             [](lumivert_options& o) { o.profile = LUMIVERT_HTML5, o.css_count = 2; }, "x", m);
       },
       LUMIVERT_BAD_ARGUMENT, "css is NULL"},
      {"longer than max_input_bytes",
       [](char** m) {
         // "hello world" has 11 bytes, one more than the limit of 10, and the message is expected
         // to name both numbers.
         return convert_with([](lumivert_options& o) { o.max_input_bytes = 10; }, "hello world", m);
       },
       LUMIVERT_TOO_LARGE, "input of 11 bytes is longer than max_input_bytes, 10"},
      {"more lines than the classic page takes",
       [&](char** m) { return convert_with([](lumivert_options&) {}, many_lines, m); },
       LUMIVERT_TOO_LARGE, "File too long, (more than 8192 lines) sorry."},
      {"UTF-16 that is not valid",
       [](char** m) {
         // The length is given because the bytes contain a NUL, at which a plain literal would
         // end. FF FE marks little-endian UTF-16, and 00 DC is then U+DC00, a low surrogate with
         // no high one before it.
         return convert_with([](lumivert_options&) {}, std::string("\xFF\xFE\x00\xDC", 4), m);
       },
       LUMIVERT_BAD_INPUT, "not valid"},
      {"a mail that is none",
       [](char** m) { return convert_with([](lumivert_options& o) { o.mail = 1; }, "Hello\n", m); },
       LUMIVERT_BAD_INPUT, "not a mail"},
      {"a write function that refuses",
       [](char** m) {
         const lumivert_options o = lumivert_default_options();
         // Local to the call, so the count starts at 0 both times the table's loop runs this case,
         // and 1 is right for each.
         int calls = 0;
         const lumivert_status status = lumivert_convert(&o, "x", 1, refuse, &calls, m);
         EXPECT_EQ(calls, 1) << "asked again after a refusal";
         return status;
       },
       LUMIVERT_WRITE_FAILED, "refused"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Null to begin with, so a library that sets no message is caught by the ASSERT_NE below and
    // not hidden by a stray pointer.
    char* message = nullptr;
    EXPECT_EQ(c.call(&message), c.status);
    ASSERT_NE(message, nullptr);
    // Only a part has to match, so wording around it may change without touching the table; the
    // whole message is printed when the part is not found.
    EXPECT_NE(std::string(message).find(c.message), std::string::npos) << message;
    lumivert_free(message);
    // Without a place for the message the status alone comes back.
    EXPECT_EQ(c.call(nullptr), c.status);
  }
}

TEST_F(Library, TheMaximumInputIsInclusiveAndZeroLiftsIt) {
  lumivert_options options = lumivert_default_options();
  // 64 shifted left by 20 is 64 MiB, or 67,108,864 bytes.
  EXPECT_EQ(options.max_input_bytes, std::size_t{64} << 20);
  options.max_input_bytes = 5;
  // "hello" is exactly 5 bytes long, so a limit equal to the length must still let the input
  // through.
  EXPECT_EQ(convert(options, "hello").status, LUMIVERT_OK);
  options.max_input_bytes = 0;
  // With 0 in the field no length is too great: 100,000 bytes pass where 5 was the limit a moment
  // ago.
  EXPECT_EQ(convert(options, std::string(100000, 'x')).status, LUMIVERT_OK);
}

// --- Files ---

TEST_F(Library, FilesAreReadOnlyInTheBaseFolder) {
  const ScopedTempDir dir;
  fs::create_directory(dir.file("base"));
  const std::string gif = std::string(LUMIVERT_SOURCE_DIR) + "/tests/golden/addresses/in/chart.gif";
  fs::copy_file(gif, dir.file("base/chart.gif"));
  fs::copy_file(gif, dir.file("outside.gif"));
  // An entry that replaces ~ by TILDE. The document ends in ~, so the word TILDE in a page shows
  // that this file was read.
  testing::write_file(dir.file("base/lumivert.ini"), "~ TILDE\n");
  const std::string base = dir.file("base");
  const std::string outside = dir.file("outside.gif");
  // Names one image inside the base folder and the same outside image twice, by a relative path
  // that climbs out and by an absolute path, so both ways of leaving the folder are tried.
  const std::string document = "See chart.gif, ../outside.gif and " + outside + " ~\n";

  for (const lumivert_profile profile : {LUMIVERT_CLASSIC, LUMIVERT_HTML5}) {
    SCOPED_TRACE(profile);
    lumivert_options options = lumivert_default_options();
    options.profile = profile;
    // A width in the page is the sign that an image file was opened and measured. The classic page
    // writes it in capitals without quotes, the modern one in small letters with quotes, hence a
    // search text for each.
    const std::string size = profile == LUMIVERT_CLASSIC ? " WIDTH=" : " width=\"";
    // First without a base folder: then neither an image nor lumivert.ini may be read, whatever
    // the document names.
    const Conversion without = convert(options, document);
    ASSERT_EQ(without.status, LUMIVERT_OK);
    EXPECT_EQ(without.page.find(size), std::string::npos) << "an image was probed";
    EXPECT_EQ(without.page.find("TILDE"), std::string::npos) << "an ini file was read";

    // options holds only the pointer, so base has to outlive the conversion; it is declared
    // outside the loop for both profiles.
    options.base_folder = base.c_str();
    const Conversion with = convert(options, document);
    ASSERT_EQ(with.status, LUMIVERT_OK);
    const std::size_t first = with.page.find(size);
    EXPECT_NE(first, std::string::npos) << "chart.gif in the base folder was not probed";
    // One width is right and a second is one too many. If the first search found nothing, first +
    // 1 wraps to 0 and this search covers the whole page, so it adds no second failure.
    EXPECT_EQ(with.page.find(size, first + 1), std::string::npos)
        << "an image outside the base folder was probed";
    if (profile == LUMIVERT_CLASSIC) {
      EXPECT_NE(with.page.find("TILDE"), std::string::npos) << "the ini file was not read";
    }
  }
}

// No symbolic link under the base folder is followed: not one that leads out of it, for an image
// or for lumivert.ini, nor one that stays inside. Images in its subfolders are found, and a FIFO
// named like an image is passed over without waiting for a writer.
TEST_F(Library, LinksUnderTheBaseFolderLeadNowhere) {
  // Builds a base folder with one real image in a subfolder and five names that must not be
  // opened. Widths in the page tell which images were measured, so the real one must have a width
  // and none may follow it.
  const ScopedTempDir dir;
  for (const char* folder : {"base", "base/pics", "outside"}) {
    fs::create_directory(dir.file(folder));
  }
  const std::string gif = std::string(LUMIVERT_SOURCE_DIR) + "/tests/golden/addresses/in/chart.gif";
  fs::copy_file(gif, dir.file("base/pics/chart.gif"));
  fs::copy_file(gif, dir.file("outside/chart.gif"));
  testing::write_file(dir.file("outside/private.ini"), "~ PRIVATE\n");
  // A relative target counts from the folder the link lies in, so ../outside leads from base to
  // its sibling folder.
  fs::create_symlink("../outside/private.ini", dir.file("base/lumivert.ini"));
  fs::create_symlink("../outside/chart.gif", dir.file("base/up.gif"));
  fs::create_symlink(dir.file("outside/chart.gif"), dir.file("base/absolute.gif"));
  // This link stays inside the base folder and leads to an image that is measured under its own
  // name, so what is tested here is the link itself and not where it ends.
  fs::create_symlink("pics/chart.gif", dir.file("base/inner.gif"));
  // A link to a folder: in out/chart.gif the link is in the middle of the path and the last part
  // is an ordinary file, so looking only at the last part would not find it.
  fs::create_symlink("../outside", dir.file("base/out"));
  ASSERT_EQ(::mkfifo(dir.file("base/fifo.gif").c_str(), 0644), 0);
  const std::string base = dir.file("base");
  const std::string document =
      "See pics/chart.gif, up.gif, absolute.gif, inner.gif, out/chart.gif and fifo.gif ~\n";

  for (const lumivert_profile profile : {LUMIVERT_CLASSIC, LUMIVERT_HTML5}) {
    SCOPED_TRACE(profile);
    lumivert_options options = lumivert_default_options();
    options.profile = profile;
    options.base_folder = base.c_str();
    // Run on another thread because opening a FIFO for reading can block until a writer comes; on
    // this thread that would hang the whole test program instead of failing one test.
    auto converting = std::async(std::launch::async, [&] { return convert(options, document); });
    if (converting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the conversion waits on a FIFO";
      // Give the waiting open a writer, so the test can finish.
      const int writer = ::open(dir.file("base/fifo.gif").c_str(), O_WRONLY | O_NONBLOCK);
      // With O_NONBLOCK this open fails at once if nobody has the FIFO open for reading, so the
      // rescue cannot hang either; then there is nothing to close.
      if (writer >= 0) ::close(writer);
    }
    const Conversion with = converting.get();
    ASSERT_EQ(with.status, LUMIVERT_OK) << with.message;
    // The classic page shows every image name as an image, sized when it was probed; the modern
    // page only the images it could open.
    const bool classic = profile == LUMIVERT_CLASSIC;
    // The text runs up to and including the width attribute, so finding it proves that this image
    // was measured, not merely shown.
    const std::string sized =
        classic ? "<IMG src=\"pics/chart.gif\" WIDTH=" : "<img src=\"pics/chart.gif\" width=\"";
    const std::size_t subfolder = with.page.find(sized);
    ASSERT_NE(subfolder, std::string::npos) << "the image in a subfolder was not probed";
    const std::string size = classic ? " WIDTH=" : " width=\"";
    // The search begins behind the one allowed width, so any hit belongs to another image, which
    // could only have been reached through a link.
    EXPECT_EQ(with.page.find(size, subfolder + sized.size()), std::string::npos)
        << "an image was probed through a link";
    for (const std::string name :
         {"up.gif", "absolute.gif", "inner.gif", "out/chart.gif", "fifo.gif"}) {
      if (classic) {
        // BORDER directly after src means no size stands between them: the name is shown as an
        // image, but its file was not measured.
        EXPECT_NE(with.page.find("<IMG src=\"" + name + "\" BORDER=0"), std::string::npos) << name;
      } else {
        EXPECT_EQ(with.page.find("<img src=\"" + name), std::string::npos) << name;
      }
    }
    EXPECT_EQ(with.page.find("PRIVATE"), std::string::npos)
        << "an ini file was read through a link";
  }
}

// The same bytes go through both profiles. The document is built with its length, 10, since its
// UTF-16 text is full of NUL bytes.
TEST_F(Library, InvalidUtf16IsRefusedOnlyByTheClassicPage) {
  // "No" and a lone low surrogate, U+DC00.
  const std::string document("\xFF\xFEN\x00o\x00\x00\xDC\n\x00", 10);
  lumivert_options options = lumivert_default_options();
  EXPECT_EQ(convert(options, document).status, LUMIVERT_BAD_INPUT);
  // The modern page shows what is not valid as U+FFFD, as the program's modern page does.
  options.profile = LUMIVERT_HTML5;
  const Conversion modern = convert(options, document);
  ASSERT_EQ(modern.status, LUMIVERT_OK) << modern.message;
  // EF BF BD is U+FFFD in UTF-8. It must come right after "No", which shows that the valid letters
  // before the bad unit were kept.
  EXPECT_NE(modern.page.find("No\xEF\xBF\xBD"), std::string::npos) << modern.page;
}

TEST_F(Library, CheckingOptionsRefusesWhatAConversionRefuses) {
  // Each entry pairs a change to the default options with a part of the expected message; nullptr
  // in its place means the options must be accepted.
  const std::vector<std::pair<std::function<void(lumivert_options&)>, const char*>> cases = {
      {[](lumivert_options&) {}, nullptr},
      {[](lumivert_options& o) { o.profile = LUMIVERT_HTML5, o.lang = "pt-BR"; }, nullptr},
      {[](lumivert_options& o) { o.charset = "EBCDIC-9"; }, "unknown character set: EBCDIC-9"},
      {[](lumivert_options& o) { o.lang = "de"; }, "lang needs the modern profile"},
      {[](lumivert_options& o) { o.profile = 2; }, "profile"},
  };
  for (const auto& [set, refusal] : cases) {
    SCOPED_TRACE(refusal == nullptr ? "(accepted)" : refusal);
    lumivert_options options = lumivert_default_options();
    set(options);
    char* message = nullptr;
    const lumivert_status status = lumivert_check_options(&options, &message);
    if (refusal == nullptr) {
      EXPECT_EQ(status, LUMIVERT_OK);
      // On success the library leaves no message, so a caller can tell the outcomes apart by the
      // pointer as well as by the status.
      EXPECT_EQ(message, nullptr);
    } else {
      EXPECT_EQ(status, LUMIVERT_BAD_ARGUMENT);
      ASSERT_NE(message, nullptr);
      EXPECT_NE(std::string(message).find(refusal), std::string::npos) << message;
      // The check and the conversion have to agree: options refused here must be refused with the
      // same status when a document is converted.
      EXPECT_EQ(convert(options, "x").status, LUMIVERT_BAD_ARGUMENT);
    }
    // Also reached for accepted options, where message is null, so lumivert_free is called with a
    // null pointer here too.
    lumivert_free(message);
  }
  EXPECT_EQ(lumivert_check_options(nullptr, nullptr), LUMIVERT_BAD_ARGUMENT);
}

// --- Structs that grow ---

TEST_F(Library, OptionsAreReadOnlyWithinTheirStructSize) {
  // struct_size tells the library how much of the caller's struct there is. The test goes through
  // a struct longer than the library's own and then through sizes that are too small, with the
  // matching size as the yardstick.
  const std::string document = "Notes\n\nThe boats leave at 7 & 9.\n";
  lumivert_options options = lumivert_default_options();
  EXPECT_EQ(options.struct_size, sizeof(lumivert_options));
  options.profile = LUMIVERT_HTML5;

  // A caller built with a later header, whose options have fields this library does not know.
  struct Later {
    // known has to come first: the library gets its address and takes struct_size bytes from
    // there, which then run on into unknown.
    lumivert_options known;
    unsigned char unknown[64];
  } later;
  // Filled with a value other than 0, so each 0 found in unknown afterwards was put there by
  // lumivert_init_options.
  std::memset(&later, 0x5A, sizeof later);
  lumivert_init_options(&later.known, sizeof later);
  EXPECT_EQ(later.known.struct_size, sizeof later);
  EXPECT_EQ(later.known.max_input_bytes, options.max_input_bytes);
  // Counts the zero bytes, and all 64 must be 0. The size passed was that of the longer struct, so
  // clearing the tail as well is the library's work.
  EXPECT_EQ(std::count(later.unknown, later.unknown + sizeof later.unknown, 0),
            static_cast<std::ptrdiff_t>(sizeof later.unknown))
      << "the fields this library does not know are not 0";
  // Now the tail is filled again, and the page must still equal the one from the plain options:
  // unknown fields may hold anything without changing the result.
  std::memset(later.unknown, 0x5A, sizeof later.unknown);
  later.known.profile = LUMIVERT_HTML5;
  EXPECT_EQ(convert(later.known, document).page, convert(options, document).page);

  // Too small for any version of the options.
  const ScopedTempDir dir;
  testing::write_file(dir.file("doc.txt"), document);
  // Nothing at all, the size of one size_t, and one byte less than the whole struct. The last
  // shows that being nearly long enough is not accepted.
  for (const std::size_t size : {std::size_t{0}, sizeof(std::size_t), sizeof options - 1}) {
    SCOPED_TRACE(size);
    lumivert_options small = lumivert_default_options();
    small.struct_size = size;
    const Conversion result = convert(small, document);
    EXPECT_EQ(result.status, LUMIVERT_BAD_ARGUMENT);
    EXPECT_NE(result.message.find("struct_size"), std::string::npos) << result.message;
    EXPECT_EQ(lumivert_check_options(&small, nullptr), LUMIVERT_BAD_ARGUMENT);
    lumivert_report report = lumivert_new_report();
    EXPECT_EQ(lumivert_convert_file(&small, dir.file("doc.txt").c_str(), nullptr, &report),
              LUMIVERT_BAD_ARGUMENT);
    // The output was null, so the page would have gone to doc.html beside the input; a refusal
    // must come before that file is made.
    EXPECT_FALSE(testing::file_exists(dir.file("doc.html")));
    lumivert_report_free(&report);
  }
}

TEST_F(Library, AReportTooSmallIsRefusedAndLeftAsItWas) {
  const lumivert_options options = lumivert_default_options();
  // The second size ends just where title begins, so a library that wrote title would write beyond
  // what the caller said it has.
  for (const std::size_t size : {std::size_t{0}, offsetof(lumivert_report, title)}) {
    SCOPED_TRACE(size);
    lumivert_report report = lumivert_new_report();
    report.struct_size = size;
    std::string page;
    EXPECT_EQ(lumivert_convert_reported(&options, "x", 1, append_to_string, &page, &report),
              LUMIVERT_BAD_ARGUMENT);
    EXPECT_TRUE(page.empty());
    // The report still holds what lumivert_new_report put there, although the call failed. With a
    // report of this kind the returned status is the only one to go by, and there are no strings
    // to free.
    EXPECT_EQ(report.status, LUMIVERT_OK);
    EXPECT_EQ(report.message, nullptr);
    EXPECT_EQ(report.charset, nullptr);
  }
}

// --- Reports ---

struct Reported {
  lumivert_status status = LUMIVERT_OK;
  std::string page;
  int error_number = 0;
  std::string message = "(none)";
  std::string charset = "(none)";
  std::string title = "(none)";
};

// What report holds, as strings; report is freed.
Reported taken(lumivert_status status, lumivert_report& report) {
  Reported result;
  result.status = status;
  EXPECT_EQ(report.status, status);
  result.error_number = report.error_number;
  if (report.message != nullptr) result.message = report.message;
  if (report.charset != nullptr) result.charset = report.charset;
  if (report.title != nullptr) result.title = report.title;
  // The strings have been copied by now. The free is expected to set message and title back to
  // null, so no pointer to released memory stays in the caller's struct.
  lumivert_report_free(&report);
  EXPECT_EQ(report.message, nullptr);
  EXPECT_EQ(report.title, nullptr);
  return result;
}

// Like convert, but through the call that fills a report, so that the character set and the title
// can be checked as well as the page.
Reported convert_reported(const lumivert_options& options, const std::string& input) {
  lumivert_report report = lumivert_new_report();
  std::string page;
  const lumivert_status status = lumivert_convert_reported(&options, input.data(), input.size(),
                                                           append_to_string, &page, &report);
  Reported result = taken(status, report);
  result.page = std::move(page);
  return result;
}

TEST_F(Library, TheReportNamesTheCharacterSetThePageDeclaresAndTheTitle) {
  struct Case {
    const char* what;
    // A std::string and not a const char*, because the UTF-16 document contains NUL bytes that
    // would cut it short.
    std::string document;
    std::function<void(lumivert_options&)> set;
    const char* charset;
    std::string title;
  };
  // Bytes above 7F whose meaning depends on the character set named in the options. The classic
  // page keeps them, so the expected title repeats the input bytes, while the modern page turns
  // its title into UTF-8: E9 becomes C3 A9.
  const std::string russian = "\xF0\xD2\xC9\xD7\xC5\xD4\n\n\xED\xC9\xD2\n";  // KOI8-R
  const auto none = [](lumivert_options&) {};
  const std::vector<Case> cases = {
      {"UTF-8", "Caf\xC3\xA9 notes\n\nText.\n", none, "UTF-8", "Caf\xC3\xA9 notes"},
      {"Latin-1", "Caf\xE9 notes\n\nText.\n", none, "windows-1252", "Caf\xE9 notes"},
      {"UTF-16", std::string("\xFF\xFEN\x00o\x00\n\x00", 8), none, "UTF-8", "No"},
      {"CP850", "Men\xA3\n\nSopa\n", [](lumivert_options& o) { o.charset = "CP850"; }, "IBM850",
       "Men\xA3"},
      {"CP866", "\x8F\xE0\xA8\n\nText\n", [](lumivert_options& o) { o.charset = "CP866"; },
       "IBM866", "\x8F\xE0\xA8"},
      {"KOI8-R", russian, [](lumivert_options& o) { o.charset = "KOI8-R"; }, "KOI8-R",
       "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"windows-1251", "\xCF\xF0\xE8\n\nText\n",
       [](lumivert_options& o) { o.charset = "windows-1251"; }, "windows-1251", "\xCF\xF0\xE8"},
      {"a title given", "Notes\n\nText.\n", [](lumivert_options& o) { o.title = "Given & more"; },
       "UTF-8", "Given & more"},
      {"modern, Latin-1", "Caf\xE9 notes\n\nText.\n",
       [](lumivert_options& o) { o.profile = LUMIVERT_HTML5; }, "UTF-8", "Caf\xC3\xA9 notes"},
      {"modern, the name as title", "   \n",
       [](lumivert_options& o) { o.profile = LUMIVERT_HTML5, o.name = "dir/harbour notes.txt"; },
       "UTF-8", "harbour notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumivert_options options = lumivert_default_options();
    c.set(options);
    const Reported result = convert_reported(options, c.document);
    ASSERT_EQ(result.status, LUMIVERT_OK) << result.message;
    EXPECT_EQ(result.message, "(none)");
    EXPECT_EQ(result.charset, c.charset);
    EXPECT_EQ(result.title, c.title);
    if (options.profile == LUMIVERT_HTML5) {
      EXPECT_NE(result.page.find("<meta charset=\"utf-8\">"), std::string::npos);
    } else if (result.charset == "IBM850") {
      // The exception among the classic pages: the report says IBM850, but the page itself
      // declares no character set.
      EXPECT_EQ(result.page.find("charset="), std::string::npos) << "a page of 850 names one";
    } else {
      // On the other classic pages the report and the page's own declaration must be the same
      // name, letter for letter, so the expected text is built from the report.
      EXPECT_NE(result.page.find("charset=" + result.charset + "\">"), std::string::npos)
          << result.page.substr(0, 300);
    }
  }
  // A refused document has no character set and no title.
  lumivert_options options = lumivert_default_options();
  // The document is no mail, so mail mode refuses it. The report then carries a message, and its
  // other two strings stay null.
  options.mail = 1;
  const Reported refused = convert_reported(options, "Not a mail\n");
  EXPECT_EQ(refused.status, LUMIVERT_BAD_INPUT);
  EXPECT_NE(refused.message, "(none)");
  EXPECT_EQ(refused.charset, "(none)");
  EXPECT_EQ(refused.title, "(none)");
}

TEST_F(Library, ATitleIsTextNeverAByteOrderMark) {
  // As UTF-16 these bytes would be U+4241; they are two bytes that are no UTF-8, then "AB".
  lumivert_options options = lumivert_default_options();
  // The modern profile is needed here because it writes its title as UTF-8, which makes the
  // replacement of bad bytes visible.
  options.profile = LUMIVERT_HTML5;
  options.title =
      "\xFF\xFE"
      "AB";
  const Reported result = convert_reported(options, "Notes\n\nText.\n");
  ASSERT_EQ(result.status, LUMIVERT_OK) << result.message;
  // Each of the two bad bytes turns into a U+FFFD of its own, EF BF BD, and the letters AB stay as
  // they are.
  const std::string shown =
      "\xEF\xBF\xBD\xEF\xBF\xBD"
      "AB";
  EXPECT_EQ(result.title, shown);
  EXPECT_NE(result.page.find("<title>" + shown + "</title>"), std::string::npos)
      << result.page.substr(0, 400);
}

// --- Page names ---

TEST(LibraryNames, PageNamesAndNamesTakenForPages) {
  struct Case {
    const char* input;
    const char* page;
    int html;
  };
  // Only the last part of a path has an extension: d.v2/notes gains .html and keeps its folder,
  // and site.html/x is no page. Case is ignored for HTML5, and .htm is replaced by .html without
  // counting as a page's extension.
  for (const Case& c : {Case{"a/report.txt", "a/report.html", 0}, Case{"notes", "notes.html", 0},
                        Case{"d.v2/notes", "d.v2/notes.html", 0}, Case{".txt", ".html", 0},
                        Case{"old.HTML5", "old.html", 1}, Case{"x.htm", "x.html", 0},
                        Case{"site.html/x", "site.html/x.html", 0}}) {
    SCOPED_TRACE(c.input);
    char* page = lumivert_page_name(c.input);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page, c.page);
    // The name was allocated by the library and is the caller's to release, through lumivert_free
    // as with messages.
    lumivert_free(page);
    EXPECT_EQ(lumivert_has_html_extension(c.input), c.html);
  }
  EXPECT_EQ(lumivert_page_name(nullptr), nullptr);
  EXPECT_EQ(lumivert_has_html_extension(nullptr), 0);
}

// --- File conversions ---

const std::string Notes = "Ferry notes\n\nThe boats leave at 7 & 9, \x93weather permitting\x94.\n";

// output may be null, which lets the library derive the page's name from input. report is passed
// to taken by reference, so taken sees what the conversion wrote into it, and releases it.
Reported convert_file(const lumivert_options& options, const std::string& input,
                      const char* output) {
  lumivert_report report = lumivert_new_report();
  return taken(lumivert_convert_file(&options, input.c_str(), output, &report), report);
}

// Hands the page to a string instead of a file, which leaves the folder as it was and shows how
// much had been written when a conversion fails.
Reported convert_file_to(const lumivert_options& options, const std::string& input) {
  lumivert_report report = lumivert_new_report();
  std::string page;
  Reported result = taken(
      lumivert_convert_file_to(&options, input.c_str(), append_to_string, &page, &report), report);
  result.page = std::move(page);
  return result;
}

// The temporary files a replaced page left behind in folder.
std::vector<std::string> leftovers(const std::string& folder) {
  // Looks at the folder itself and not below it. An empty result after a conversion, failed or
  // not, means no half-made page was left.
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".lumivert-") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST_F(Library, AFilesPageIsItsBytesPage) {
  const ScopedTempDir dir;
  const std::string report = golden_input("html5_report/in/report.txt");
  testing::write_file(dir.file("report.txt"), report);
  // Only blanks, so the document gives no title and the input's name has to serve; this is the
  // case that shows whether the file calls take the right name.
  testing::write_file(dir.file("untitled notes.txt"), "   \n");
  for (const lumivert_profile profile : {LUMIVERT_CLASSIC, LUMIVERT_HTML5}) {
    for (const std::string name : {"report.txt", "untitled notes.txt"}) {
      SCOPED_TRACE(name + (profile == LUMIVERT_HTML5 ? ", modern" : ", classic"));
      lumivert_options options = lumivert_default_options();
      options.profile = profile;
      // Without a limit of the caller's the file is read as the program reads it.
      for (const std::size_t limit : {options.max_input_bytes, std::size_t{0}}) {
        // The list of limits was built before the loop began, so changing the field here does not
        // alter the second value, 0.
        options.max_input_bytes = limit;
        options.name = name.c_str();
        // The yardstick is the conversion of the same bytes from memory, with the name given by
        // hand since there is no file to take it from.
        const Reported expected = convert_reported(options, testing::read_file(dir.file(name)));
        ASSERT_EQ(expected.status, LUMIVERT_OK) << expected.message;
        options.name = nullptr;  // the input's name stands in
        const Reported written = convert_file(options, dir.file(name), nullptr);
        ASSERT_EQ(written.status, LUMIVERT_OK) << written.message;
        // Drops the four characters of .txt: "report.txt" gives "report.html".
        const std::string page = dir.file(name.substr(0, name.size() - 4) + ".html");
        EXPECT_EQ(testing::read_file(page), expected.page);
        EXPECT_EQ(written.charset, expected.charset);
        EXPECT_EQ(written.title, expected.title);
        const Reported handed = convert_file_to(options, dir.file(name));
        ASSERT_EQ(handed.status, LUMIVERT_OK) << handed.message;
        EXPECT_EQ(handed.page, expected.page);
        // Removed so that the next round has to make the page anew; otherwise a conversion that
        // wrote nothing could be compared with the page of the round before.
        fs::remove(page);
      }
    }
  }
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST_F(Library, AFileLongerThanTheLimitIsRefusedAndZeroLiftsIt) {
  const ScopedTempDir dir;
  std::string long_notes = Notes;
  while (long_notes.size() < 300'000) long_notes += "More about the boats, at 7 & 9.\n";
  // The text is grown beyond 300,000 bytes so that reading it takes more than a small buffer, and
  // its exact size then serves as the limit.
  testing::write_file(dir.file("notes.txt"), long_notes);
  lumivert_options options = lumivert_default_options();
  options.profile = LUMIVERT_HTML5;
  // A limit equal to the file's size is still enough; one byte less, further down, is not.
  options.max_input_bytes = long_notes.size();
  const Reported whole = convert_file_to(options, dir.file("notes.txt"));
  ASSERT_EQ(whole.status, LUMIVERT_OK) << whole.message;
  options.max_input_bytes = 0;
  EXPECT_EQ(convert_file_to(options, dir.file("notes.txt")).page, whole.page);
  options.max_input_bytes = long_notes.size() - 1;
  const Reported refused = convert_file_to(options, dir.file("notes.txt"));
  EXPECT_EQ(refused.status, LUMIVERT_TOO_LARGE);
  EXPECT_NE(refused.message.find("longer than max_input_bytes"), std::string::npos);
  // The refusal comes before any output: the write function was not handed a single byte.
  EXPECT_TRUE(refused.page.empty());
}

TEST_F(Library, APageIsReplacedWhole) {
  const ScopedTempDir dir;
  testing::write_file(dir.file("notes.txt"), Notes);
  const lumivert_options options = lumivert_default_options();
  // Converted from memory first, so the page has something to be compared with that did not go
  // through a file.
  const std::string expected = convert(options, Notes).page;

  // An existing page keeps its permissions, and is replaced, never written over.
  testing::write_file(dir.file("notes.html"), "old page");
  ::chmod(dir.file("notes.html").c_str(), 0640);
  struct stat before {};
  ::stat(dir.file("notes.html").c_str(), &before);
  ASSERT_EQ(convert_file(options, dir.file("notes.txt"), nullptr).status, LUMIVERT_OK);
  struct stat after {};
  ::stat(dir.file("notes.html").c_str(), &after);
  EXPECT_EQ(testing::read_file(dir.file("notes.html")), expected);
  // 07777 keeps the permission bits and drops the file type that st_mode also holds. 0640 is
  // unlike what a usual umask gives a new file, so finding it means it was carried over.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Another inode number means another file now has the name. Someone who had the old page open
  // keeps reading the old text, not a mixture.
  EXPECT_NE(after.st_ino, before.st_ino);

  // A new page gets 0666 less the umask.
  const mode_t umask = ::umask(022);
  ASSERT_EQ(convert_file(options, dir.file("notes.txt"), dir.file("new.html").c_str()).status,
            LUMIVERT_OK);
  ::umask(umask);
  ::stat(dir.file("new.html").c_str(), &after);
  // 0666 without the bits of 022 is 0644. The umask was set for this one call and put back right
  // after it, as it belongs to the whole process.
  EXPECT_EQ(after.st_mode & 07777, 0644u);
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// Whoever else can write to the page's folder may put a link where the page goes: the page is
// never written through it, whether its name is the input's page or given, and whether the link
// leads to a file or to a name not taken yet.
TEST_F(Library, ALinkAtThePagesNameIsLeftAlone) {
  struct Case {
    const char* what;
    const char* output;  // in the folder; nullptr: the input's page, notes.html
    const char* target;  // the link's, from the folder
  };
  const std::vector<Case> cases = {
      {"a link planted at the input's page", nullptr, "victim/authorized_keys"},
      {"a link given as the output", "current.html", "victim/authorized_keys"},
      {"a link to a name not taken yet", "new.html", "victim/new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so a link or a file from one cannot influence the next.
    const ScopedTempDir dir;
    testing::write_file(dir.file("notes.txt"), Notes);
    fs::create_directory(dir.file("victim"));
    testing::write_file(dir.file("victim/authorized_keys"), "ssh-ed25519 AAAA key\n");
    const std::string page = dir.file(c.output != nullptr ? c.output : "notes.html");
    // Made with the target as written, relative to the folder; for the third case that target does
    // not exist, and following the link would create it.
    fs::create_symlink(c.target, page);
    const Reported result = convert_file(lumivert_default_options(), dir.file("notes.txt"),
                                         c.output != nullptr ? page.c_str() : nullptr);
    EXPECT_EQ(result.status, LUMIVERT_FILE_ERROR);
    // ELOOP is also what the system reports when a link is opened with O_NOFOLLOW, so callers can
    // tell this from a missing file or a lack of permission.
    EXPECT_EQ(result.error_number, ELOOP);
    EXPECT_NE(result.message.find("symbolic link"), std::string::npos) << result.message;
    // The link must still be there and lead to the same place: it may neither be followed nor
    // replaced by a page.
    EXPECT_EQ(fs::read_symlink(page), c.target);
    EXPECT_EQ(testing::read_file(dir.file("victim/authorized_keys")), "ssh-ed25519 AAAA key\n");
    EXPECT_FALSE(fs::exists(dir.file("victim/new")));
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    // Both folders are searched, since a temporary file could also have been made beside the
    // link's target.
    EXPECT_EQ(leftovers(dir.file("victim")), std::vector<std::string>{});
  }
}

// Runs call, which must not wait for a writer of the FIFO at fifo. Should it still run after a
// while, a writer opens the FIFO and closes it, which ends any wait there, and the test fails.
Reported without_waiting_on(const std::string& fifo, const std::function<Reported()>& call) {
  std::future<Reported> running = std::async(std::launch::async, call);
  if (running.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
    ADD_FAILURE() << "the conversion waits for a writer of " << fifo;
    // Repeated until the call ends, as it may open the FIFO more than once or not be waiting yet
    // at the first try. The open does not block: without a reader it fails and the loop tries
    // again 10 ms later.
    while (running.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
  }
  return running.get();
}

// An input is read only when it is a regular file; a link named as the input leads to one.
TEST_F(Library, OnlyARegularFileIsRead) {
  struct Case {
    const char* what;
    std::string input;
    lumivert_status status;
    int error_number;
  };
  const ScopedTempDir dir;
  testing::write_file(dir.file("notes.txt"), Notes);
  fs::create_symlink("notes.txt", dir.file("link.txt"));
  fs::create_symlink("missing.txt", dir.file("dangling.txt"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0600), 0);
  // The link to the notes must work, since links are followed for an input though not for a page.
  // /dev/zero has no end, so a library that started to read it without a limit would not come
  // back.
  const std::vector<Case> cases = {
      {"a link to the notes", dir.file("link.txt"), LUMIVERT_OK, 0},
      {"a link to nothing", dir.file("dangling.txt"), LUMIVERT_FILE_ERROR, ENOENT},
      {"a FIFO", dir.file("pipe.txt"), LUMIVERT_BAD_INPUT, 0},
      {"a device", "/dev/zero", LUMIVERT_BAD_INPUT, 0},
  };
  const lumivert_options options = lumivert_default_options();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reported handed =
        without_waiting_on(dir.file("pipe.txt"), [&] { return convert_file_to(options, c.input); });
    EXPECT_EQ(handed.status, c.status) << handed.message;
    EXPECT_EQ(handed.error_number, c.error_number);
    // The same input again, now with a page to be written, so that both file calls are held to the
    // same rule.
    const Reported written = without_waiting_on(dir.file("pipe.txt"), [&] {
      return convert_file(options, c.input, dir.file("page.html").c_str());
    });
    EXPECT_EQ(written.status, c.status) << written.message;
    if (c.status == LUMIVERT_OK) {
      EXPECT_EQ(handed.page, convert(options, Notes).page);
      EXPECT_EQ(testing::read_file(dir.file("page.html")), handed.page);
      // Removed so that the following cases can take a page.html in the folder as the sign that a
      // refused input was written all the same.
      fs::remove(dir.file("page.html"));
    } else {
      // A message about a file has to name the file, as the caller gave it.
      EXPECT_NE(handed.message.find(c.input), std::string::npos) << handed.message;
      EXPECT_FALSE(fs::exists(dir.file("page.html")));
    }
  }
  EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST_F(Library, AFailedFileConversionLeavesTheOldPage) {
  struct Case {
    const char* what;
    std::string input;   // in the folder
    // A name that starts with / is used as it stands, which the case of the full device needs; the
    // empty name becomes a null output.
    std::string output;  // in the folder; "" for the page's name of the input
    std::function<void(lumivert_options&)> set;
    lumivert_status status;
    int error_number;
  };
  const auto none = [](lumivert_options&) {};
  const std::vector<Case> cases = {
      {"a missing input", "missing.txt", "notes.html", none, LUMIVERT_FILE_ERROR, ENOENT},
      {"a folder as the input", "folder", "notes.html", none, LUMIVERT_FILE_ERROR, EISDIR},
      {"an input named as a page", "old.HTML5", "notes.html", none, LUMIVERT_HTML_INPUT, 0},
      {"the input as the output", "notes.txt", "notes.txt", none, LUMIVERT_SAME_FILE, 0},
      {"a hard link to the input", "notes.txt", "hard.html", none, LUMIVERT_SAME_FILE, 0},
      {"a symbolic link to the input", "notes.txt", "soft.html", none, LUMIVERT_SAME_FILE, 0},
      {"longer than max_input_bytes", "notes.txt", "",
       [](lumivert_options& o) { o.max_input_bytes = Notes.size() - 1; }, LUMIVERT_TOO_LARGE, 0},
      {"invalid UTF-16", "bad16.txt", "notes.html", none, LUMIVERT_BAD_INPUT, 0},
      {"an unknown character set", "notes.txt", "",
       [](lumivert_options& o) { o.charset = "EBCDIC-9"; }, LUMIVERT_BAD_ARGUMENT, 0},
      {"a missing output folder", "notes.txt", "none/notes.html", none, LUMIVERT_FILE_ERROR,
       ENOENT},
      {"a full device", "notes.txt", "/dev/full", none, LUMIVERT_FILE_ERROR, ENOSPC},
  };
  // One folder serves all cases, so notes.txt and notes.html are checked after each one; damage is
  // reported under the case that did it.
  const ScopedTempDir dir;
  testing::write_file(dir.file("notes.txt"), Notes);
  testing::write_file(dir.file("notes.html"), "old page");
  testing::write_file(dir.file("old.HTML5"), Notes);
  // The length, 6, is given because of the NUL bytes: the mark FF FE, the letter N, and a lone
  // U+DC00.
  testing::write_file(dir.file("bad16.txt"), std::string("\xFF\xFEN\x00\x00\xDC", 6));
  fs::create_directory(dir.file("folder"));
  // Two names for one file. Comparing paths would not show that output and input are the same, and
  // writing the page would destroy the text being read.
  fs::create_hard_link(dir.file("notes.txt"), dir.file("hard.html"));
  fs::create_symlink("notes.txt", dir.file("soft.html"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lumivert_options options = lumivert_default_options();
    c.set(options);
    const std::string output =
        c.output.empty() || c.output.front() == '/' ? c.output : dir.file(c.output);
    const Reported result =
        convert_file(options, dir.file(c.input), output.empty() ? nullptr : output.c_str());
    EXPECT_EQ(result.status, c.status) << result.message;
    EXPECT_EQ(result.error_number, c.error_number) << result.message;
    EXPECT_NE(result.message, "(none)");
    // After a failure the strings for character set and title must be absent, even where the
    // document had been read before things went wrong.
    EXPECT_EQ(result.charset, "(none)");
    EXPECT_EQ(result.title, "(none)");
    // Matters most in the three cases where the output is the input under some name: the text must
    // survive the refusal.
    EXPECT_EQ(testing::read_file(dir.file("notes.txt")), Notes);
    EXPECT_EQ(testing::read_file(dir.file("notes.html")), "old page");
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
  }
}

// --- Threads ---

TEST_F(Library, ConversionsFromFourThreadsAtOnce) {
  struct Job {
    std::string document;
    lumivert_options options;
    // The page made while no other thread was converting; filled in before the threads start and
    // only read by them.
    std::string expected;
  };
  // The options of the modern jobs point to this array, so it is declared before them and lives
  // until the threads have been joined.
  const char* const css[] = {"site.css"};
  std::vector<Job> jobs;
  for (const char* name : {"html5_report/in/report.txt", "html5_national/in/latin.txt",
                           "addresses/in/links.txt", "html5_national/in/utf8.txt"}) {
    Job job{golden_input(name), lumivert_default_options(), {}};
    // push_back stores a copy, so the changes that follow affect only the second job of the same
    // document: four documents give four classic and four modern jobs, and the large one makes
    // nine.
    jobs.push_back(job);
    job.options.profile = LUMIVERT_HTML5;
    job.options.css = css;
    job.options.css_count = 1;
    job.options.toc = 1;
    jobs.push_back(job);
  }
  // A larger document, whose page goes out in many pieces.
  std::string large;
  for (int i = 0; large.size() < 1'000'000; ++i) {
    large += "Section " + std::to_string(i) + "\n\nSee www.example.org/" + std::to_string(i) +
             " and mail@example.org, \xC3\xA9t\xC3\xA9 <b>&amp;.\n\n";
  }
  jobs.push_back(Job{large, lumivert_default_options(), {}});
  jobs.back().options.profile = LUMIVERT_HTML5;
  for (Job& job : jobs) {
    const Conversion alone = convert(job.options, job.document);
    ASSERT_EQ(alone.status, LUMIVERT_OK) << alone.message;
    job.expected = alone.page;
  }

  constexpr int Threads = 4;
  constexpr int Rounds = 4;
  // One counter for each thread, so no two threads write to the same element and no lock is
  // needed. The counters are read after the joins.
  std::vector<int> mismatches(Threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; jobs is
    // shared by reference, which works because nobody changes it any more.
    threads.emplace_back([&, t] {
      for (int round = 0; round < Rounds; ++round) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
          // Each thread takes the jobs in its own order, so different ones overlap.
          const Job& job = jobs[(j + static_cast<std::size_t>(t) * 3) % jobs.size()];
          // Starts zeroed, with no data and size 0, and is filled by lumivert_buffer_write. Each
          // conversion gets its own, so the threads share only the jobs.
          lumivert_buffer page{};
          const lumivert_status status =
              lumivert_convert(&job.options, job.document.data(), job.document.size(),
                               lumivert_buffer_write, &page, nullptr);
          // The status is tested first, so page.data is not looked at after a failure. The last
          // test expects a NUL behind the page's bytes, at index size, which is not counted in
          // size.
          if (status != LUMIVERT_OK || std::string(page.data, page.size) != job.expected ||
              page.data[page.size] != '\0') {
            ++mismatches[static_cast<std::size_t>(t)];
          }
          lumivert_free(page.data);
        }
      }
    });
  }
  // All threads have to be joined before the counters are read, and before jobs and css go out of
  // scope.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

// Compares the string the loaded library returns with the macro compiled into this test from the
// header; they differ when header and library come from different versions.
TEST(LibraryVersion, IsTheHeadersAtBuildTime) {
  EXPECT_STREQ(lumivert_version(), LUMIVERT_VERSION_STRING);
}

}  // namespace
}  // namespace lumivert
