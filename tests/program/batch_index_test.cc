// The batch form's --index: which folders get an index page, what it lists and links, the link up
// from each modern page, --update, and an index.html that is not lumivert's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "program/index_page.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

struct TreeFile {
  const char* path;
  const char* text;
};

// Pages in the root and two levels down, pages only three levels down (x/y/z), a folder whose
// files the default include leaves out (c), names that need escaping or percent-encoding, a
// Latin-1 file name and title, and an input whose page would be its folder's index.
constexpr TreeFile Tree[] = {
    {"top.txt", "Annual Report\n\nThe year went well.\n"},
    {"a dir/with space.txt", "A <b> & \"q\"\n\nBody.\n"},
    {"a dir/javascript:alert(1).txt", "Script\n\nNot one.\n"},
    {"a dir/index.txt", "Index\n\nTaken by the index.\n"},
    {"b/caf\xe9.txt", "Menu\n\nCoffee.\n"},
    {"b/latin1.txt",
     "Stra\xdf"
     "e\n\nLatin-1 bytes.\n"},
    {"c/notes.doc", "Not an input.\n"},
    {"x/y/z/deep.txt", "Deep\n\nDown here.\n"},
};

void make_tree(const std::string& root) {
  for (const TreeFile& file : Tree) {
    const fs::path path = fs::path(root) / file.path;
    fs::create_directories(path.parent_path());
    write_file(path.string(), file.text);
  }
}

// Every file below root named index.html (or not), by path relative to root, with its bytes.
std::map<std::string, std::string> files_below(const std::string& root, bool indexes) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if ((entry.path().filename() == "index.html") != indexes) continue;
    files[fs::relative(entry.path(), root).string()] = read_file(entry.path().string());
  }
  return files;
}

struct Row {
  std::string address;
  std::string name;
  std::string title;
  std::uintmax_t size;
};

// The table rows of an index page.
std::vector<Row> rows_of(const std::string& page) {
  static const std::regex row(
      "<tr><td><a href=\"([^\"]*)\">([^<]*)</a></td><td>([^<]*)</td><td><data "
      "value=\"([0-9]+)\">[^<]*</data></td></tr>");
  std::vector<Row> rows;
  for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it) {
    rows.push_back(Row{(*it)[1], (*it)[2], (*it)[3], std::stoull((*it)[4])});
  }
  return rows;
}

// Every address an index page links to, in order.
std::vector<std::string> links_of(const std::string& page) {
  static const std::regex link("<a href=\"([^\"]*)\">");
  std::vector<std::string> links;
  for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it) {
    links.push_back((*it)[1]);
  }
  return links;
}

// The file an address names: "./caf%E9.html" -> "caf\xe9.html".
std::string file_of(std::string address) {
  for (std::size_t percent; (percent = address.find('%')) != std::string::npos;) {
    const int byte = std::stoi(address.substr(percent + 1, 2), nullptr, 16);
    address.replace(percent, 3, 1, static_cast<char>(byte));
  }
  return address;
}

const std::string ClashLine =
    "tree/a dir/index.txt: ERROR: the page out/a dir/index.html is the folder's index with "
    "--index\n";

TEST(BatchIndex, EveryFolderOfPagesAndEveryFolderAboveThemGetsAnIndex) {
  for (const char* profile : {"--html5", "/s"}) {
    SCOPED_TRACE(profile);
    ScopedTempDir dir;
    make_tree(dir.file("tree"));
    const ProgramResult batch =
        run_in(dir, {"--output-dir=out", "--index", "--jobs=3", profile, "tree"});
    // The input whose page would be an index fails alone.
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, ClashLine + "6 converted, 0 up to date, 0 skipped, 1 failed\n");
    const auto indexes = files_below(dir.file("out"), true);
    std::vector<std::string> folders;
    for (const auto& [name, bytes] : indexes) folders.push_back(name);
    EXPECT_EQ(folders,
              (std::vector<std::string>{"a dir/index.html", "b/index.html", "index.html",
                                        "x/index.html", "x/y/index.html", "x/y/z/index.html"}));

    // Sub-folders first, then pages, each sorted by name; a link up everywhere but the root.
    const std::map<std::string, std::vector<std::string>> links = {
        {"index.html", {"./a%20dir/index.html", "./b/index.html", "./x/index.html", "./top.html"}},
        {"a dir/index.html",
         {"../index.html", "./javascript%3Aalert%281%29.html", "./with%20space.html"}},
        {"b/index.html", {"../index.html", "./caf%E9.html", "./latin1.html"}},
        {"x/index.html", {"../index.html", "./y/index.html"}},
        {"x/y/index.html", {"../index.html", "./z/index.html"}},
        {"x/y/z/index.html", {"../index.html", "./deep.html"}},
    };
    for (const auto& [name, expected] : links) {
      SCOPED_TRACE(name);
      EXPECT_EQ(links_of(indexes.at(name)), expected);
      // Each address leads to a file; each size is the page's.
      const fs::path folder = fs::path(dir.file("out")) / name.substr(0, name.rfind('/') + 1);
      for (const std::string& link : expected) {
        EXPECT_TRUE(fs::exists(folder / file_of(link))) << link;
      }
      for (const Row& row : rows_of(indexes.at(name))) {
        EXPECT_EQ(row.size, fs::file_size(folder / file_of(row.address))) << row.name;
      }
    }
    EXPECT_NE(indexes.at("x/y/index.html").find("<h1>Index of out/x/y</h1>"), std::string::npos);
    EXPECT_NE(indexes.at("x/y/index.html").find("Up to out/x</a>"), std::string::npos);

    // Names and titles escaped; a name that is no UTF-8 is shown with U+FFFD; the classic page's
    // Latin-1 title in UTF-8.
    const std::vector<Row> a = rows_of(indexes.at("a dir/index.html"));
    ASSERT_EQ(a.size(), 2U);
    EXPECT_EQ(a[1].name, "with space.html");
    EXPECT_EQ(a[1].title, "A &lt;b&gt; &amp; &quot;q&quot;");
    const std::vector<Row> b = rows_of(indexes.at("b/index.html"));
    ASSERT_EQ(b.size(), 2U);
    EXPECT_EQ(b[0].name, "caf\xef\xbf\xbd.html");
    EXPECT_EQ(b[1].title,
              "Stra\xc3\x9f"
              "e");
  }
}

// Pages beside their inputs: a named folder and a named file's folder are roots; a root below
// another index is linked from it.
TEST(BatchIndex, BesideTheInputsTheNamedFoldersAreRoots) {
  ScopedTempDir dir;
  make_tree(dir.file("tree"));
  fs::remove(dir.file("tree/a dir/index.txt"));
  const ProgramResult batch =
      run_in(dir, {"--batch", "--index", "--quiet", "tree/x/y/", "tree/top.txt"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_FALSE(file_exists(dir.file("tree/x/index.html")));
  EXPECT_FALSE(file_exists(dir.file("tree/a dir/index.html")));
  EXPECT_EQ(links_of(read_file(dir.file("tree/index.html"))),
            (std::vector<std::string>{"./top.html"}));
  EXPECT_EQ(links_of(read_file(dir.file("tree/x/y/index.html"))),
            (std::vector<std::string>{"./z/index.html"}));
  EXPECT_EQ(links_of(read_file(dir.file("tree/x/y/z/index.html"))),
            (std::vector<std::string>{"../index.html", "./deep.html"}));
}

// The modern page links up to the index; the classic page and a fragment are the pages a run
// without --index makes, byte for byte.
TEST(BatchIndex, OnlyTheWholeModernPageLinksUpToTheIndex) {
  const std::string link = "<body>\n<nav><a href=\"index.html\">Up to the index</a></nav>\n";
  struct Case {
    std::vector<std::string> options;
    bool linked;
  };
  const Case cases[] = {{{}, false}, {{"--html5", "--fragment"}, false}, {{"--html5"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    ScopedTempDir dir;
    make_tree(dir.file("tree"));
    fs::remove(dir.file("tree/a dir/index.txt"));
    std::vector<std::string> plain = c.options;
    plain.insert(plain.end(), {"--output-dir=plain", "tree"});
    std::vector<std::string> indexed = c.options;
    indexed.insert(indexed.end(), {"--output-dir=indexed", "--index", "tree"});
    ASSERT_EQ(run_in(dir, plain).status, 0);
    ASSERT_EQ(run_in(dir, indexed).status, 0);
    auto pages = files_below(dir.file("indexed"), false);
    for (auto& [name, bytes] : pages) {
      const std::size_t at = bytes.find(link);
      EXPECT_EQ(at != std::string::npos, c.linked) << name;
      if (at != std::string::npos) bytes.replace(at, link.size(), "<body>\n");
    }
    EXPECT_EQ(pages, files_below(dir.file("plain"), false));
  }
  // A single run makes no index, so --index is the batch form's alone.
  ScopedTempDir dir;
  write_file(dir.file("a.txt"), "Text.\n");
  const ProgramResult single = run_in(dir, {"--html5", "--index", "a.txt"});
  EXPECT_EQ(single.status, 2);
  EXPECT_EQ(single.err, " ERROR: this option needs --batch or --output-dir: --index\n");
}

void set_modified(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A page that is up to date is listed as a converted one is: its title read back from its head.
TEST(BatchIndex, UpdateListsThePagesThatWereUpToDate) {
  for (const char* profile : {"--html5", "/a"}) {
    SCOPED_TRACE(profile);
    ScopedTempDir dir;
    make_tree(dir.file("tree"));
    fs::remove(dir.file("tree/a dir/index.txt"));
    const std::vector<std::string> args = {"--output-dir=out", "--index", profile, "tree"};
    ASSERT_EQ(run_in(dir, args).status, 0);
    const auto full = files_below(dir.file("out"), true);
    for (const auto& [name, bytes] : files_below(dir.file("out"), false)) {
      set_modified(dir.file("out/" + name), 2000000000);
    }
    set_modified(dir.file("out/b/latin1.html"), 1000);  // older than its input: converted again
    std::vector<std::string> update = args;
    update.insert(update.begin(), "--update");
    const ProgramResult batch = run_in(dir, update);
    EXPECT_EQ(batch.err, "1 converted, 5 up to date, 0 skipped, 0 failed\n");
    EXPECT_EQ(files_below(dir.file("out"), true), full);
  }
}

// An index.html lumivert did not write stays; one it wrote is replaced.
TEST(BatchIndex, AnIndexThatIsNotLumivertsIsNotReplaced) {
  struct Case {
    const char* name;
    std::function<void(const ScopedTempDir&)> prepare;
    bool kept;
  };
  const Case cases[] = {
      {"another's page",
       [](const ScopedTempDir& dir) {
         write_file(dir.file("out/index.html"), "<p>My own index.</p>\n");
       },
       true},
      {"a generator line outside the head",
       [](const ScopedTempDir& dir) {
         write_file(dir.file("out/index.html"),
                    "<head></head><meta name=\"generator\" content=\"lumivert 1.4\">\n");
       },
       true},
      {"a symbolic link to lumivert's page",
       [](const ScopedTempDir& dir) {
         ASSERT_EQ(run_in(dir, {"tree/top.txt", "elsewhere.html"}).status, 1);
         fs::create_symlink("../elsewhere.html", dir.file("out/index.html"));
       },
       true},
      {"a classic page of lumivert's",
       [](const ScopedTempDir& dir) {
         ASSERT_EQ(run_in(dir, {"tree/top.txt", "out/index.html"}).status, 1);
       },
       false},
      {"an index of an earlier run",
       [](const ScopedTempDir& dir) {
         ASSERT_EQ(run_in(dir, {"--output-dir=out", "--index", "--html5", "tree/b"}).status, 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    make_tree(dir.file("tree"));
    fs::remove(dir.file("tree/a dir/index.txt"));
    fs::create_directories(dir.file("out"));
    c.prepare(dir);
    const std::string before = read_file(dir.file("out/index.html"));
    const bool was_link = fs::is_symlink(dir.file("out/index.html"));
    const ProgramResult batch = run_in(dir, {"--output-dir=out", "--index", "tree"});
    if (c.kept) {
      EXPECT_EQ(batch.status, 1);
      EXPECT_EQ(batch.err,
                "out/index.html: ERROR: not replaced, as lumivert did not write it\n"
                "6 converted, 0 up to date, 0 skipped, 1 failed\n");
      EXPECT_EQ(read_file(dir.file("out/index.html")), before);
      EXPECT_EQ(fs::is_symlink(dir.file("out/index.html")), was_link);
    } else {
      EXPECT_EQ(batch.status, 0) << batch.err;
      EXPECT_NE(read_file(dir.file("out/index.html")).find("<h1>Index of out</h1>"),
                std::string::npos);
    }
    // The other folders' indexes are written all the same.
    EXPECT_TRUE(file_exists(dir.file("out/x/y/z/index.html")));
  }
}

TEST(BatchIndex, ReadableSizes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {10 * 1024 - 1, "10.0 KiB"},
      {10 * 1024, "10 KiB"},
      {1024 * 1024 - 1, "1024 KiB"},
      {1024 * 1024, "1.0 MiB"},
      {5ULL << 40, "5.0 TiB"},
      {3000ULL << 40, "3000 TiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(readable_size(bytes), text) << bytes;
}

}  // namespace
}  // namespace lumivert::testing
