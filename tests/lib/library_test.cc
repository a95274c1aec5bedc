// The C library as a caller sees it, through the shared library: its pages against the
// program's, its errors, its files, and conversions from several threads at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

std::string golden_input(const std::string& case_and_name) {
  return testing::read_file(std::string(LUMIVERT_SOURCE_DIR) + "/tests/golden/" + case_and_name);
}

int append_to_string(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

struct Conversion {
  lumivert_status status = LUMIVERT_OK;
  std::string page;
  std::string message;  // "(none)" when the library gave none
};

Conversion convert(const lumivert_options& options, const std::string& input) {
  Conversion result;
  char* message = nullptr;
  result.status = lumivert_convert(&options, input.empty() ? nullptr : input.data(), input.size(),
                                   append_to_string, &result.page, &message);
  result.message = message == nullptr ? "(none)" : message;
  lumivert_free(message);
  return result;
}

class Library : public ::testing::Test {
 protected:
  // The library reads the same variable as the program for its pages' date.
  void SetUp() override { ::setenv("SOURCE_DATE_EPOCH", Epoch, 1); }
};

// --- The program's pages ---

struct SameAsProgram {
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
  if (!mail) run.args = {"doc.txt", "doc.html"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.env = {"LC_ALL=C.UTF-8", std::string("SOURCE_DATE_EPOCH=") + Epoch};
  const ProgramResult result = testing::run_program(run);
  EXPECT_EQ(result.status, 1) << result.out << result.err;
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
    const std::string document = *c.document == '\0' ? "" : golden_input(c.document);
    lumivert_options options = lumivert_default_options();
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
  std::function<lumivert_status(char** message)> call;
  lumivert_status status;
  const char* message;  // a part of the message
};

lumivert_status convert_with(const std::function<void(lumivert_options&)>& set,
                             const std::string& input, char** message) {
  lumivert_options options = lumivert_default_options();
  set(options);
  std::string page;
  return lumivert_convert(&options, input.data(), input.size(), append_to_string, &page, message);
}

int refuse(void* context, const char*, std::size_t) {
  ++*static_cast<int*>(context);
  return 1;
}

TEST_F(Library, ErrorsComeAsCodesWithAMessage) {
  std::string many_lines;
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
         return convert_with([](lumivert_options& o) { o.max_input_bytes = 10; }, "hello world", m);
       },
       LUMIVERT_TOO_LARGE, "input of 11 bytes is longer than max_input_bytes, 10"},
      {"more lines than the classic page takes",
       [&](char** m) { return convert_with([](lumivert_options&) {}, many_lines, m); },
       LUMIVERT_TOO_LARGE, "File too long, (more than 8192 lines) sorry."},
      {"UTF-16 that is not valid",
       [](char** m) {
         return convert_with([](lumivert_options&) {}, std::string("\xFF\xFE\x00\xDC", 4), m);
       },
       LUMIVERT_BAD_INPUT, "not valid"},
      {"a mail that is none",
       [](char** m) { return convert_with([](lumivert_options& o) { o.mail = 1; }, "Hello\n", m); },
       LUMIVERT_BAD_INPUT, "not a mail"},
      {"a write function that refuses",
       [](char** m) {
         const lumivert_options o = lumivert_default_options();
         int calls = 0;
         const lumivert_status status = lumivert_convert(&o, "x", 1, refuse, &calls, m);
         EXPECT_EQ(calls, 1) << "asked again after a refusal";
         return status;
       },
       LUMIVERT_WRITE_FAILED, "refused"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    char* message = nullptr;
    EXPECT_EQ(c.call(&message), c.status);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(std::string(message).find(c.message), std::string::npos) << message;
    lumivert_free(message);
    // Without a place for the message the status alone comes back.
    EXPECT_EQ(c.call(nullptr), c.status);
  }
}

TEST_F(Library, TheMaximumInputIsInclusiveAndZeroLiftsIt) {
  lumivert_options options = lumivert_default_options();
  EXPECT_EQ(options.max_input_bytes, std::size_t{64} << 20);
  options.max_input_bytes = 5;
  EXPECT_EQ(convert(options, "hello").status, LUMIVERT_OK);
  options.max_input_bytes = 0;
  EXPECT_EQ(convert(options, std::string(100000, 'x')).status, LUMIVERT_OK);
}

// --- Files ---

TEST_F(Library, FilesAreReadOnlyInTheBaseFolder) {
  const ScopedTempDir dir;
  fs::create_directory(dir.file("base"));
  const std::string gif = std::string(LUMIVERT_SOURCE_DIR) + "/tests/golden/addresses/in/chart.gif";
  fs::copy_file(gif, dir.file("base/chart.gif"));
  fs::copy_file(gif, dir.file("outside.gif"));
  testing::write_file(dir.file("base/lumivert.ini"), "~ TILDE\n");
  const std::string base = dir.file("base");
  const std::string outside = dir.file("outside.gif");
  const std::string document = "See chart.gif, ../outside.gif and " + outside + " ~\n";

  for (const lumivert_profile profile : {LUMIVERT_CLASSIC, LUMIVERT_HTML5}) {
    SCOPED_TRACE(profile);
    lumivert_options options = lumivert_default_options();
    options.profile = profile;
    const std::string size = profile == LUMIVERT_CLASSIC ? " WIDTH=" : " width=\"";
    const Conversion without = convert(options, document);
    ASSERT_EQ(without.status, LUMIVERT_OK);
    EXPECT_EQ(without.page.find(size), std::string::npos) << "an image was probed";
    EXPECT_EQ(without.page.find("TILDE"), std::string::npos) << "an ini file was read";

    options.base_folder = base.c_str();
    const Conversion with = convert(options, document);
    ASSERT_EQ(with.status, LUMIVERT_OK);
    const std::size_t first = with.page.find(size);
    EXPECT_NE(first, std::string::npos) << "chart.gif in the base folder was not probed";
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
  const ScopedTempDir dir;
  for (const char* folder : {"base", "base/pics", "outside"}) {
    fs::create_directory(dir.file(folder));
  }
  const std::string gif = std::string(LUMIVERT_SOURCE_DIR) + "/tests/golden/addresses/in/chart.gif";
  fs::copy_file(gif, dir.file("base/pics/chart.gif"));
  fs::copy_file(gif, dir.file("outside/chart.gif"));
  testing::write_file(dir.file("outside/private.ini"), "~ PRIVATE\n");
  fs::create_symlink("../outside/private.ini", dir.file("base/lumivert.ini"));
  fs::create_symlink("../outside/chart.gif", dir.file("base/up.gif"));
  fs::create_symlink(dir.file("outside/chart.gif"), dir.file("base/absolute.gif"));
  fs::create_symlink("pics/chart.gif", dir.file("base/inner.gif"));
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
    auto converting = std::async(std::launch::async, [&] { return convert(options, document); });
    if (converting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the conversion waits on a FIFO";
      // Give the waiting open a writer, so the test can finish.
      const int writer = ::open(dir.file("base/fifo.gif").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    const Conversion with = converting.get();
    ASSERT_EQ(with.status, LUMIVERT_OK) << with.message;
    // The classic page shows every image name as an image, sized when it was probed; the modern
    // page only the images it could open.
    const bool classic = profile == LUMIVERT_CLASSIC;
    const std::string sized =
        classic ? "<IMG src=\"pics/chart.gif\" WIDTH=" : "<img src=\"pics/chart.gif\" width=\"";
    const std::size_t subfolder = with.page.find(sized);
    ASSERT_NE(subfolder, std::string::npos) << "the image in a subfolder was not probed";
    const std::string size = classic ? " WIDTH=" : " width=\"";
    EXPECT_EQ(with.page.find(size, subfolder + sized.size()), std::string::npos)
        << "an image was probed through a link";
    for (const std::string name :
         {"up.gif", "absolute.gif", "inner.gif", "out/chart.gif", "fifo.gif"}) {
      if (classic) {
        EXPECT_NE(with.page.find("<IMG src=\"" + name + "\" BORDER=0"), std::string::npos) << name;
      } else {
        EXPECT_EQ(with.page.find("<img src=\"" + name), std::string::npos) << name;
      }
    }
    EXPECT_EQ(with.page.find("PRIVATE"), std::string::npos)
        << "an ini file was read through a link";
  }
}

// --- Threads ---

TEST_F(Library, ConversionsFromFourThreadsAtOnce) {
  struct Job {
    std::string document;
    lumivert_options options;
    std::string expected;
  };
  const char* const css[] = {"site.css"};
  std::vector<Job> jobs;
  for (const char* name : {"html5_report/in/report.txt", "html5_national/in/latin.txt",
                           "addresses/in/links.txt", "html5_national/in/utf8.txt"}) {
    Job job{golden_input(name), lumivert_default_options(), {}};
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
  std::vector<int> mismatches(Threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < Rounds; ++round) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
          // Each thread takes the jobs in its own order, so different ones overlap.
          const Job& job = jobs[(j + static_cast<std::size_t>(t) * 3) % jobs.size()];
          lumivert_buffer page{};
          const lumivert_status status =
              lumivert_convert(&job.options, job.document.data(), job.document.size(),
                               lumivert_buffer_write, &page, nullptr);
          if (status != LUMIVERT_OK || std::string(page.data, page.size) != job.expected ||
              page.data[page.size] != '\0') {
            ++mismatches[static_cast<std::size_t>(t)];
          }
          lumivert_free(page.data);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

TEST(LibraryVersion, IsTheHeadersAtBuildTime) {
  EXPECT_STREQ(lumivert_version(), LUMIVERT_VERSION_STRING);
}

}  // namespace
}  // namespace lumivert
