// What the batch form takes and how it names the pages: the text check, the default selection,
// page names that never collide, named folders under --output-dir, and pages of shuffled runs
// against single runs.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/page_names.h"
#include "program/selection.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// --- Documents and other files, as real trees hold them ---

// utf8 in charset, through the C library's iconv.
std::string encode(const std::string& utf8, const char* charset) {
  // iconv_open names the target charset first and the source second. It reports failure as -1 cast
  // to iconv_t, not as null, hence the odd comparison.
  const iconv_t convert = ::iconv_open(charset, "UTF-8");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1)) << charset;
  // Four bytes for each UTF-8 byte is the worst case, an ASCII letter written as UTF-32. The
  // charsets used below need no more, so the conversion cannot run out of room.
  std::string out(utf8.size() * 4, '\0');
  // iconv wants a pointer to non-const input although it does not write to the text, so the const
  // is cast away for the call.
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* next = out.data();
  std::size_t out_left = out.size();
  // iconv moves next forward and lowers out_left as it writes. It returns -1 when a character has
  // no place in the target charset, so a text and a charset that do not fit fail here.
  EXPECT_NE(::iconv(convert, &in, &in_left, &next, &out_left), static_cast<std::size_t>(-1));
  ::iconv_close(convert);
  // out_left counts the bytes not written, so this cuts off the zero filling. Seven UTF-8 bytes
  // that become six in Latin-1 got 28 bytes of room; 22 are left and 28 - 22 = 6 are kept.
  out.resize(out.size() - out_left);
  return out;
}

// A hex escape in C++ takes in every hex digit that follows it. The literals are therefore broken
// where an escape meets a letter such as e or b, which would otherwise join the number. Every
// letter used exists in Latin-1 too, so encode can write the text in ISO-8859-1.
const std::string GermanText =
    "Stra\xC3\x9F"
    "enbahn im Winter\n\n"
    "Die \xC3\x9C"
    "berlandlinie f\xC3\xA4hrt ab M\xC3\xA4rz wieder st\xC3\xBCndlich; die Fahrpl\xC3\xA4ne "
    "h\xC3\xA4ngen an jeder Haltestelle aus.\n"
    "Gr\xC3\xB6\xC3\x9F"
    "ere Gruppen melden sich bitte vorher an.\n";

// Cyrillic letters with ASCII spaces and punctuation. CP866, KOI8-R and Windows-1251 each hold all
// of these letters but at different byte values, so one text gives three different files.
const std::string RussianText =
    "\xD0\xA0\xD0\xB0\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 "
    "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBC\xD0\xB0\xD0\xBD\xD0\xB0\n\n"
    "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBC \xD0\xBE\xD1\x82\xD1\x85\xD0\xBE\xD0\xB4\xD0\xB8"
    "\xD1\x82 \xD0\xBA\xD0\xB0\xD0\xB6\xD0\xB4\xD1\x8B\xD0\xB9 \xD1\x87\xD0\xB0\xD1\x81 "
    "\xD1\x81 \xD1\x81\xD0\xB5\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBD\xD0\xBE\xD0\xB9 "
    "\xD0\xBF\xD1\x80\xD0\xB8\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xB8.\n"
    "\xD0\x91\xD0\xB8\xD0\xBB\xD0\xB5\xD1\x82\xD1\x8B \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB4\xD0\xB0"
    "\xD1\x8E\xD1\x82\xD1\x81\xD1\x8F \xD0\xBD\xD0\xB0 \xD0\xB1\xD0\xB5\xD1\x80\xD0\xB5\xD0\xB3"
    "\xD1\x83.\n";

// "hello\n" as gzip writes it.
const std::string GzipData =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\xe7\x02\x00\x20\x30\x3a\x36"
    "\x06\x00\x00\x00"s;
// This literal holds no NUL byte, so it can do without the s suffix that the gzip and ELF data
// need.
const std::string PdfData = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
// The literal is split because the E after \x7f is a hex digit and would be read into the escape.
// The s suffix keeps the NUL bytes, at the first of which a plain literal would end.
const std::string ElfData =
    "\x7f"
    "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00"s;

// A GIF or PNG header of the given size, enough for the image probes.
std::string gif(int width, int height) {
  // GIF stores each size as two bytes, low byte first: a width of 320 is 0x0140 and is written as
  // 40 01. The s on the first literal makes each + append to a string instead of moving a pointer.
  return "GIF89a"s + static_cast<char>(width & 0xFF) + static_cast<char>(width >> 8) +
         static_cast<char>(height & 0xFF) + static_cast<char>(height >> 8) +
         "\x80\x00\x00\x00\x00\x00\xff\xff\xff"s;
}

std::string png(int width, int height) {
  // The PNG signature is followed by the length of the first chunk, 13, and its type IHDR. The s
  // suffix is needed for the NUL bytes in the length.
  std::string bytes = "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s;
  // IHDR holds the width before the height, so the order of this list matters.
  for (const int value : {width, height}) {
    // PNG numbers are four bytes with the high byte first, the reverse of GIF. The shifts 24, 16,
    // 8 and 0 write 640, which is 0x280, as 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes += static_cast<char>((value >> shift) & 0xFF);
  }
  // Five more bytes complete the 13 of IHDR: 8 bits a sample, colour type 2, and zeros for
  // compression, filter and interlace. The last four bytes stand in the place of the checksum and
  // are left zero, not computed.
  return bytes + "\x08\x02\x00\x00\x00\x00\x00\x00\x00"s;
}

// One file to be made in a test's folder. The path is relative to that folder and may name
// subfolders that do not exist yet.
struct TreeFile {
  std::string path;
  std::string bytes;
};

void make_files(const ScopedTempDir& dir, const std::vector<TreeFile>& files) {
  for (const TreeFile& file : files) {
    // create_directories accepts folders that are already there, so several files may share a
    // folder and the list may come in any order.
    fs::create_directories(fs::path(dir.file(file.path)).parent_path());
    write_file(dir.file(file.path), file.bytes);
  }
}

// Every file below root, by its path relative to root, with its bytes.
std::map<std::string, std::string> files_below(const std::string& root) {
  // A map keeps the names in byte order, whatever order the directory is read in. Expected lists
  // must follow that order: capitals come before small letters, and README.Debian.html before
  // README.html.
  std::map<std::string, std::string> files;
  // The directory iterator would throw on a missing root. An absent folder and an empty one look
  // alike to callers, so a test that cares about the difference must ask for the folder itself.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Folders are walked but not recorded, so an empty folder leaves no trace in the result.
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = read_file(entry.path().string());
    }
  }
  return files;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

std::vector<std::string> names_below(const std::string& root) {
  return names_of(files_below(root));
}

// The page a single-file run makes of input, written to page.
std::string single_run_page(const ScopedTempDir& dir, const std::string& input,
                            const std::string& page, std::vector<std::string> options = {},
                            std::vector<std::string> env = {}) {
  // The input and then the page follow the options, so the last two arguments are the two file
  // names.
  options.push_back(input);
  options.push_back(page);
  const ProgramResult single = run_in(dir, options, env);
  // A single-file run that succeeds ends with status 1, while a batch run without failures ends
  // with 0.
  EXPECT_EQ(single.status, 1) << input << single.out << single.err;
  std::string bytes = read_file(dir.file(page));
  // Callers reuse one page name for many inputs. Removing the page means a later read cannot pick
  // up an old one, and it does not turn up in a later listing.
  fs::remove(dir.file(page));
  return bytes;
}

// Standard error's lines but the last, which must be the summary.
std::multiset<std::string> lines_before_summary(const std::string& err,
                                                const std::string& summary) {
  // Workers may finish in any order, so the lines are compared without order. A multiset still
  // counts repeats, so a message printed twice does not pass for one.
  std::multiset<std::string> lines;
  std::istringstream in(err);
  std::string last;
  for (std::string line; std::getline(in, line);) {
    // Each line is stored when the next one arrives, so the final line stays in last. For the
    // lines a, b and a summary, a is stored on reading b, and b on reading the summary. Empty
    // lines are not kept.
    if (!last.empty()) lines.insert(last);
    last = line;
  }
  EXPECT_EQ(last, summary) << err;
  return lines;
}

// --- The text check ---

TEST(TextCheck, DocumentsInAnyCharacterSetAreText) {
  // The frame is made of bytes above 0x7F, so it is not valid UTF-8 and has few letters, yet it
  // must pass as text.
  const std::string cp437_table =
      "\xc9\xcd\xcd\xcd\xcb\xcd\xcd\xcd\xbb\r\n\xba Nr \xba Ort \xba\r\n"
      "\xc8\xcd\xcd\xcd\xca\xcd\xcd\xcd\xbc\r\n";
  // Several cases sit close to a rule for binary files. UTF-16 and UTF-32 hold NUL bytes and pass
  // by their marks, and the UTF-32LE mark begins with the UTF-16LE one. Overstriking uses
  // backspaces, colours use escape characters, and BZh starts a line of prose as it starts a bzip2
  // file. An empty head counts as text.
  const struct {
    const char* name;
    std::string head;
  } cases[] = {
      {"ASCII", "Plain notes\n\n- one\n- two\n"},
      {"UTF-8", GermanText},
      {"Latin-1", encode(GermanText, "ISO-8859-1")},
      {"CP866", encode(RussianText, "CP866")},
      {"KOI8-R", encode(RussianText, "KOI8-R")},
      {"Windows-1251", encode(RussianText, "CP1251")},
      {"UTF-16LE with its mark", "\xff\xfe"s + encode(RussianText, "UTF-16LE")},
      {"UTF-16BE with its mark", "\xfe\xff"s + encode(GermanText, "UTF-16BE")},
      {"UTF-32LE with its mark", "\xff\xfe\x00\x00"s + encode(GermanText, "UTF-32LE")},
      {"CP437 box drawing, CRLF", cp437_table},
      {"overstruck manual page",
       "N\bNA\bAM\bME\bE\n       ls - list\n\nS\bSY\bYN\bNO\bOP\bPS\bSI\bIS\bS\n"},
      {"DOS text ending in Ctrl-Z", "Old notes\r\nfrom a diskette\r\n\x1a"},
      {"terminal colours", "\x1b[1mBold\x1b[0m and plain text of a build log\n"},
      {"words that begin like signatures", "BZh is no format here.\nGIF87 neither.\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const TextVerdict verdict = classify_head(c.head);
    EXPECT_TRUE(verdict.text) << c.name << ": " << verdict.kind;
  }
}

TEST(TextCheck, OtherFilesAreNamedForWhatTheyAre) {
  std::string controls(100, 'x');  // one byte in twenty may be a stray control character
  // Five control characters in 100 bytes are exactly one in twenty, which is still text.
  std::fill_n(controls.begin(), 5, '\x01');
  EXPECT_TRUE(classify_head(controls).text);
  // The sixth control character takes the share past the limit. It is 0x7F, so the case also shows
  // that this byte counts as a control character although it lies above the printable range.
  controls[5] = '\x7f';
  // The kinds are compared word for word because batch runs print them in their messages, as in
  // "skipped: not text (gzip data)". The UTF-16 text here differs from the one accepted above by
  // its missing mark: without it the NUL bytes make the file binary, as a single NUL does in plain
  // text.
  const struct {
    const char* name;
    std::string head;
    const char* kind;
  } cases[] = {
      {"gzip", GzipData, "gzip data"},
      {"PDF", PdfData, "PDF document"},
      {"zip", "PK\x03\x04\x14\x00\x00\x00\x08\x00"s, "zip archive"},
      {"bzip2", "BZh91AY&SY\x12\x34"s, "bzip2 data"},
      {"xz",
       "\xfd"
       "7zXZ\x00\x00\x04\xe6\xd6\xb4\x46"s,
       "xz data"},
      {"PNG", png(10, 20), "PNG image"},
      {"GIF", gif(10, 20), "GIF image"},
      {"JPEG", "\xff\xd8\xff\xe0\x00\x10JFIF\x00"s, "JPEG image"},
      {"WebP", "RIFF\x24\x00\x00\x00WEBPVP8 "s, "WebP image"},
      {"ELF", ElfData, "ELF executable"},
      {"UTF-16 without its mark", encode(GermanText, "UTF-16LE"), "binary data"},
      {"one NUL in text", "Plain text\n\0and more\n"s, "binary data"},
      {"control characters", controls, "control characters"},
  };
  for (const auto& c : cases) {
    const TextVerdict verdict = classify_head(c.head);
    EXPECT_FALSE(verdict.text) << c.name;
    EXPECT_EQ(verdict.kind, c.kind) << c.name;
  }
}

// --- Which names a walk takes ---

TEST(Selection, WithoutIncludeDocumentsOfAnyCaseAreTaken) {
  // An empty list of globs stands for a run without --include and turns on the default selection.
  const std::vector<std::string> none;
  const Selection selection(none);
  for (const char* name :
       {"README",      "Readme",    "readme.md",   "README.Debian",    "NEWS",
        "NEWS.Debian", "ChangeLog", "changelog",   "changelog.Debian", "CHANGES",
        "HISTORY.txt", "FAQ",       "TODO",        "INSTALL",          "AUTHORS",
        "THANKS",      "COPYING",   "COPYING.LIB", "LICENSE",          "Licence",
        "copyright",   "notes.txt", "NOTES.TXT",   "notes.text",       "guide.md"}) {
    EXPECT_EQ(selection.judge(name), NameVerdict::Take) << name;
  }
  for (const char* name :
       {"changelog.Debian.gz", "NEWS.gz", "README.bz2", "COPYING.xz", "README.html", "README.htm",
        "README.pdf", "readme.PNG", "notes.txt.gz", "index.html", "data.csv", "script.sh",
        "Makefile", "copyright.old", "READ"}) {
    EXPECT_EQ(selection.judge(name), NameVerdict::Leave) << name;
  }
}

TEST(Selection, IncludeGlobsAreMatchedAsGivenAndHtmlPagesAreSkipped) {
  // A glob replaces the default selection, so "*" takes a.gz, which the default would leave. HTML
  // pages that match get a verdict of their own, Page, whatever the case of their ending, so that
  // a run can report them as skipped.
  const std::vector<std::string> everything = {"*"};
  EXPECT_EQ(Selection(everything).judge("a.gz"), NameVerdict::Take);
  EXPECT_EQ(Selection(everything).judge("old.html"), NameVerdict::Page);
  EXPECT_EQ(Selection(everything).judge("old.HTML5"), NameVerdict::Page);
  // Globs respect case, unlike the default selection: *.TXT leaves a.txt, though notes.txt and
  // NOTES.TXT are both taken by default.
  const std::vector<std::string> upper = {"*.TXT"};
  EXPECT_EQ(Selection(upper).judge("a.txt"), NameVerdict::Leave);
  EXPECT_EQ(Selection(upper).judge("A.TXT"), NameVerdict::Take);
}

// --- Page names ---

TEST(PageNames, InputsOfAFolderDerivingOneNameAreNamedAfterTheirWholeName) {
  // An input normally loses its last ending, so README.Debian alone makes README.html. When inputs
  // share that result, each uses its whole name plus .html. README still gets README.html, as its
  // whole name is the same, but of notes.txt and notes.md neither gets notes.html.
  const struct {
    std::vector<std::string> inputs;
    std::map<std::string, std::string> pages;  // "": none
  } cases[] = {
      {{"README", "README.Debian", "README.abs-guide", "copyright"},
       {{"README", "README.html"},
        {"README.Debian", "README.Debian.html"},
        {"README.abs-guide", "README.abs-guide.html"},
        {"copyright", "copyright.html"}}},
      {{"notes.txt", "notes.md", "other.txt"},
       {{"notes.txt", "notes.txt.html"},
        {"notes.md", "notes.md.html"},
        {"other.txt", "other.html"}}},
      {{"README.Debian"}, {{"README.Debian", "README.html"}}},
      // a.b's whole name is the name a.b.txt derives alone, and a.b.txt keeps it.
      {{"a.b", "a.c", "a.b.txt"}, {{"a.b", ""}, {"a.c", "a.c.html"}, {"a.b.txt", "a.b.html"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> inputs = c.inputs;
    // next_permutation returns false after the last order, so the loop has to start from the
    // sorted one to visit them all: 24 orders for four inputs, 6 for three. The names must not
    // depend on the order in which a folder is read.
    std::sort(inputs.begin(), inputs.end());
    do {
      SCOPED_TRACE(::testing::PrintToString(inputs));
      std::map<std::string, std::string> pages;
      // An input without a page is still returned, with an empty page name. One left out
      // altogether would be missing from the map and fail the comparison.
      for (const FolderPage& page : name_folder_pages(inputs)) pages[page.input] = page.page;
      EXPECT_EQ(pages, c.pages);
    } while (std::next_permutation(inputs.begin(), inputs.end()));
  }
}

// The claims build on each other: pages remembers who holds each page, so their order is part of
// the test. Each claim gives the input, the page it would like and the page from its whole name to
// fall back on.
TEST(PageNames, TheRunRenamesAnInputOnceAndThenRefusesIt) {
  RunPages pages;
  const std::string page = "out/README.html";
  const std::string whole = "out/README.txt.html";
  EXPECT_EQ(pages.claim("a/README.txt", page, whole).claim, Claim::Kept);
  const PageClaim renamed = pages.claim("b/README.txt", page, whole);
  EXPECT_EQ(renamed.claim, Claim::Renamed);
  EXPECT_EQ(renamed.page, whole);
  // The holder is the input that has the page first asked for, not the one now granted.
  EXPECT_EQ(renamed.holder, "a/README.txt");
  const PageClaim refused = pages.claim("c/README.txt", page, whole);
  EXPECT_EQ(refused.claim, Claim::Clash);
  // With both names taken, the clash reports the second one and its holder, b, which got that page
  // by being renamed.
  EXPECT_EQ(refused.page, whole);
  EXPECT_EQ(refused.holder, "b/README.txt");
  // The same input and page however written: taken again.
  EXPECT_EQ(pages.claim("./a//README.txt", "out/./README.html", whole).claim, Claim::Kept);
  // README has no ending to lose, so its page and its whole-name page are the same. There is
  // nothing to fall back on, and the claim clashes at once instead of being renamed.
  EXPECT_EQ(pages.claim("d/README", "./out/README.html", "out/README.html").claim, Claim::Clash);
}

// --- Page names in runs ---

std::vector<TreeFile> debian_doc_folder(const std::string& folder) {
  return {
      {folder + "/README", "Read me first.\n\nThe package's own notes.\n"},
      {folder + "/README.Debian", "Notes for Debian\n\n- built with the defaults\n"},
      {folder + "/README.abs-guide", "The advanced guide\n\n    $ echo hi\n"},
      {folder + "/NEWS", "Version 2\n\nFaster.\n"},
      {folder + "/NEWS.Debian", "Debian news\n\nNothing new.\n"},
      {folder + "/copyright", "Copyright 1998 the authors.\n"},
  };
}

// Today's fault: README and README.Debian both made README.html, one page lost at random.
TEST(BatchNaming, InputsOfAFolderDerivingOnePageNameEachGetAPage) {
  ScopedTempDir dir;
  make_files(dir, debian_doc_folder("doc"));
  const std::map<std::string, std::string> page_of = {
      {"README", "README.html"},
      {"README.Debian", "README.Debian.html"},
      {"README.abs-guide", "README.abs-guide.html"},
      {"NEWS", "NEWS.html"},
      {"NEWS.Debian", "NEWS.Debian.html"},
      {"copyright", "copyright.html"},
  };
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--html5"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::map<std::string, std::string> expected;
    for (const auto& [input, page] : page_of) {
      // The single page is written outside doc, so the folder the batch run walks holds the same
      // files each time.
      expected[page] = single_run_page(dir, "doc/" + input, "single.html", options);
    }
    std::vector<std::string> args = options;
    // --output-dir alone is enough to ask for the batch form. Runs that put pages beside their
    // inputs have to say --batch.
    args.insert(args.end(), {"--output-dir=out", "--jobs=4", "doc"});
    const ProgramResult batch = run_in(dir, args);
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(lines_before_summary(batch.err, "6 converted, 0 up to date, 0 skipped, 0 failed"),
              (std::multiset<std::string>{
                  "doc/README.Debian: page named README.Debian.html, as README.html is taken by "
                  "another input",
                  "doc/README.abs-guide: page named README.abs-guide.html, as README.html is "
                  "taken by another input",
                  "doc/NEWS.Debian: page named NEWS.Debian.html, as NEWS.html is taken by another "
                  "input"}));
    EXPECT_EQ(files_below(dir.file("out")), expected);
    // The next options must find no earlier pages, which could count as up to date or hide a page
    // that was not written.
    fs::remove_all(dir.file("out"));
  }
  // Beside their inputs, the same names.
  ASSERT_EQ(run_in(dir, {"--batch", "--quiet", "doc"}).status, 0);
  for (const auto& [input, page] : page_of)
    EXPECT_TRUE(file_exists(dir.file("doc/" + page))) << page;
}

// Files named one by one meet any page of the run: a page taken is never written over.
TEST(BatchNaming, NamedAndListedFilesNeverTakeAnotherInputsPage) {
  ScopedTempDir dir;
  make_files(dir, debian_doc_folder("doc"));
  make_files(
      dir,
      {{"a/README.txt", "First.\n"}, {"b/README.txt", "Second.\n"}, {"c/README.txt", "Third.\n"}});
  // The order of the list decides who wins: a takes README.html, b gets the whole-name page, and c
  // finds both taken.
  write_file(dir.file("list"), "a/README.txt\nb/README.txt\nc/README.txt\n");
  // Listed files go straight into the output folder without their own folders, which is why three
  // files from a, b and c want the same page.
  ProgramResult batch = run_in(dir, {"--output-dir=out", "--files-from=list"});
  EXPECT_EQ(batch.status, 1);
  // The whole output is compared, so the order of the lines counts here too. One refused input
  // does not stop the others, but it makes the status 1.
  EXPECT_EQ(batch.err,
            "b/README.txt: page named README.txt.html, as README.html is taken by another input\n"
            "c/README.txt: ERROR: page name taken by another input: README.html, README.txt.html\n"
            "2 converted, 0 up to date, 0 skipped, 1 failed\n");
  EXPECT_EQ(names_below(dir.file("out")),
            (std::vector<std::string>{"README.html", "README.txt.html"}));
  EXPECT_EQ(read_file(dir.file("out/README.html")),
            single_run_page(dir, "a/README.txt", "single.html"));

  // A file named after its folder is walked: README.html stays README's.
  const std::string readme = single_run_page(dir, "doc/README", "single.html");
  // README.Debian is reached twice, by the walk of doc and by name with a different spelling.
  // Taken by itself it would derive README.html, so it has to be recognised as the walked file for
  // README to keep its page.
  batch = run_in(dir, {"--batch", "--jobs=3", "doc", "./doc/README.Debian"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(read_file(dir.file("doc/README.html")), readme);
  EXPECT_TRUE(file_exists(dir.file("doc/README.Debian.html")));
}

// --- Named folders under --output-dir ---

TEST(BatchNaming, NamedFoldersKeepTheirNamesUnderOutputDir) {
  ScopedTempDir dir;
  make_files(dir, {{"doc/bash/README", "Bash.\n"},
                   {"doc/bash/README.Debian", "Bash for Debian.\n"},
                   {"doc/gzip/README", "Gzip.\n"},
                   {"doc/gzip/TODO", "More.\n"},
                   {"doc/grep/README", "Grep.\n"}});
  // Folder names appear in the output when more than one input is named; a lone folder puts its
  // pages at the top. In the third case the file goes to the top and only gzip gets a folder. In
  // the last, a trailing slash or "/." must not hide the folder's name.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> pages;
  } cases[] = {
      {{"doc/bash", "doc/gzip", "doc/grep"},
       {"bash/README.Debian.html", "bash/README.html", "grep/README.html", "gzip/README.html",
        "gzip/TODO.html"}},
      {{"doc/gzip"}, {"README.html", "TODO.html"}},
      {{"doc/grep/README", "doc/gzip"}, {"README.html", "gzip/README.html", "gzip/TODO.html"}},
      {{"doc/gzip/", "doc/grep/."}, {"grep/README.html", "gzip/README.html", "gzip/TODO.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    std::vector<std::string> args = {"--output-dir=site", "--quiet"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const ProgramResult batch = run_in(dir, args);
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(names_below(dir.file("site")), c.pages);
    // Each case lists the whole output folder, so pages left from the case before would show up as
    // extra ones.
    fs::remove_all(dir.file("site"));
  }
}

TEST(BatchNaming, NamedInputsThatWouldMeetAreAUsageError) {
  ScopedTempDir dir;
  make_files(dir, {{"a/doc/x.txt", "X.\n"},
                   {"b/doc/y.txt", "Y.\n"},
                   {"a/README", "A.\n"},
                   {"b/README", "B.\n"},
                   {"notes.txt", "Notes.\n"},
                   {"pages/notes.html/z.txt", "Z.\n"}});
  // Three ways to meet: two folders with the same last name, two files deriving the same page, and
  // a file whose page has the name of a folder. Unlike inputs from a list or a walk, these are
  // refused, not renamed.
  const struct {
    std::vector<std::string> names;
    std::string err;
  } cases[] = {
      {{"a/doc", "b/doc"}, " ERROR: a/doc and b/doc would both go to site/doc\n"},
      {{"a/README", "b/README"},
       " ERROR: a/README and b/README would both go to site/README.html\n"},
      {{"notes.txt", "pages/notes.html"},
       " ERROR: notes.txt and pages/notes.html would both go to site/notes.html\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    std::vector<std::string> args = {"--output-dir=site"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const ProgramResult batch = run_in(dir, args);
    // Status 2 marks a usage error, as opposed to 1 for a run in which some input failed.
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(batch.err, c.err);
    EXPECT_EQ(batch.out, "");
    // The clash is found before any work starts, so not even the output folder is made.
    EXPECT_FALSE(fs::exists(dir.file("site")));
  }
}

// --- Only text is converted ---

TEST(BatchText, FilesThatAreNotTextAreSkipped) {
  ScopedTempDir dir;
  make_files(dir, {{"tree/plain.txt", "Plain notes.\n"},
                   {"tree/latin1.txt", encode(GermanText, "ISO-8859-1")},
                   {"tree/cp866.txt", encode(RussianText, "CP866")},
                   {"tree/utf16.txt", "\xff\xfe"s + encode(GermanText, "UTF-16LE")},
                   {"tree/manual.gz", GzipData},
                   {"tree/report.pdf", PdfData},
                   {"tree/picture.png", png(10, 20)},
                   {"tree/program", ElfData},
                   {"tree/page.html", "<p>A page.</p>\n"},
                   {"tree/sub/old.html", "<p>An old page.</p>\n"}});
  // The glob lets every name through, so the contents decide for all but the HTML files. Those
  // hold plain text and would pass the text check; they are skipped by name.
  const ProgramResult batch = run_in(dir, {"--output-dir=out", "--include=*", "--jobs=2", "tree"});
  EXPECT_EQ(batch.status, 0);
  // Six of the ten files are skipped, each with its reason, and the status stays 0 because a skip
  // is not a failure.
  EXPECT_EQ(lines_before_summary(batch.err, "4 converted, 0 up to date, 6 skipped, 0 failed"),
            (std::multiset<std::string>{"tree/manual.gz: skipped: not text (gzip data)",
                                        "tree/report.pdf: skipped: not text (PDF document)",
                                        "tree/picture.png: skipped: not text (PNG image)",
                                        "tree/program: skipped: not text (ELF executable)",
                                        "tree/page.html: skipped: an HTML page",
                                        "tree/sub/old.html: skipped: an HTML page"}));
  EXPECT_EQ(names_below(dir.file("out")),
            (std::vector<std::string>{"cp866.html", "latin1.html", "plain.html", "utf16.html"}));

  // Named and listed files too.
  const ProgramResult named = run_in(
      dir, {"--batch", "--files-from=-", "tree/manual.gz", "tree/plain.txt"}, {}, "tree/program\n");
  EXPECT_EQ(named.status, 0);
  // The default selection would leave manual.gz without a word. Being named outright, it is looked
  // at and reported, as is the program listed on standard input.
  EXPECT_EQ(lines_before_summary(named.err, "1 converted, 0 up to date, 2 skipped, 0 failed"),
            (std::multiset<std::string>{"tree/manual.gz: skipped: not text (gzip data)",
                                        "tree/program: skipped: not text (ELF executable)"}));
  // A skipped input must leave no page behind, not even an empty one.
  EXPECT_FALSE(file_exists(dir.file("tree/manual.html")));
  EXPECT_FALSE(file_exists(dir.file("tree/program.html")));
}

// --- The default selection ---

TEST(BatchSelection, WithoutIncludeTheDocumentsOfARealTreeAreTaken) {
  ScopedTempDir dir;
  // Nine of these names are taken by default. ChangeLog then fails the text check, which leaves
  // eight pages and one skip.
  make_files(dir, {{"pkg/README", "Read me.\n"},
                   {"pkg/README.Debian", "Debian notes.\n"},
                   {"pkg/NEWS.Debian.gz", GzipData},
                   {"pkg/changelog.Debian.gz", GzipData},
                   {"pkg/ChangeLog", GzipData},  // compressed without saying so
                   {"pkg/copyright", "Copyright 1998.\n"},
                   {"pkg/AUTHORS", "Ann and Bob.\n"},
                   {"pkg/notes.txt", "Notes.\n"},
                   {"pkg/index.html", "<p>An index.</p>\n"},
                   {"pkg/data.csv", "a,b\n1,2\n"},
                   {"pkg/script.sh", "echo hi\n"},
                   {"pkg/picture.png", png(10, 20)},
                   {"pkg/sub/Readme.md", "# Read me\n"},
                   {"pkg/sub/LICENSE", "Free.\n"},
                   {"pkg/sub/FAQ.TXT", "Q and A.\n"}});
  const ProgramResult batch = run_in(dir, {"--output-dir=out", "pkg"});
  EXPECT_EQ(batch.status, 0);
  // The six files that the default selection leaves, index.html among them, are neither counted
  // nor reported. With --include=* an HTML page would get a line of its own.
  EXPECT_EQ(lines_before_summary(batch.err, "8 converted, 0 up to date, 1 skipped, 0 failed"),
            (std::multiset<std::string>{
                "pkg/README.Debian: page named README.Debian.html, as README.html is taken by "
                "another input",
                "pkg/ChangeLog: skipped: not text (gzip data)"}));
  EXPECT_EQ(names_below(dir.file("out")),
            (std::vector<std::string>{"AUTHORS.html", "README.Debian.html", "README.html",
                                      "copyright.html", "notes.html", "sub/FAQ.html",
                                      "sub/LICENSE.html", "sub/Readme.html"}));
}

// --- Pages of shuffled runs against single runs ---

// Documents of many kinds, in folders of their own, beside images of the same name but not the
// same size; each named in a list in a random order and converted by 1 to 4 workers, every page
// must be the page a run of its own makes. Whatever one document decides (its language, its
// code page, the images it probed) must not carry over to the next a worker converts.
TEST(BatchProperty, PagesOfShuffledRunsAreThoseOfSingleRuns) {
  ScopedTempDir dir;
  // The same report goes into en and ru, where chart.gif is 160x60 and 320x200, and photo.png
  // 640x480 and 100x50. An image size remembered by name alone would reach the wrong report.
  const std::string report =
      "Harbour report\n\nThe chart (chart.gif):\n\nchart.gif\n\n"
      "The photo photo.png shows the pier. See www.example.org.\n";
  make_files(
      dir,
      {
          {"en/plain.txt", "Plain notes\n\n- one\n- two\n\n    code   block\n"},
          {"en/report.txt", report},
          {"en/chart.gif", gif(160, 60)},
          {"en/photo.png", png(640, 480)},
          {"en/letter.txt",
           "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: The ferry\n"
           "Date: Mon, 2 Mar 1998 10:00:00 +0100\n\nBob,\n\nthe ferry leaves at nine.\n\nAnn\n"},
          {"ru/koi8.txt", encode(RussianText, "KOI8-R")},
          {"ru/cp866.txt", encode(RussianText, "CP866")},
          {"ru/report.txt", report},
          {"ru/chart.gif", gif(320, 200)},
          {"ru/photo.png", png(100, 50)},
          {"de/latin1.txt", encode(GermanText, "ISO-8859-1")},
          {"de/utf8.txt", GermanText},
          {"de/ascii.txt", "ASCII only\n\nNothing national here.\n"},
          {"de/utf16.txt", "\xff\xfe"s + encode(GermanText, "UTF-16LE")},
      });
  std::vector<std::string> documents;
  for (const auto& [name, bytes] : files_below(dir.path())) {
    if (name.ends_with(".txt")) documents.push_back(name);
  }
  // Fourteen files were made and four are images. Checking the count guards against a loop that
  // quietly compares too few pages.
  ASSERT_EQ(documents.size(), 10U);
  // The name must end in the four characters .txt, as the filter above ensures. It is taken by
  // value because replace changes it in place: en/report.txt becomes en/report.html.
  const auto page_of = [](std::string name) { return name.replace(name.size() - 4, 4, ".html"); };
  // The fixed seed gives the same orders on each run with the same standard library, so a failure
  // can be repeated. One generator serves all rounds, which gives them different orders.
  std::mt19937 random(26);
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, std::vector<std::string>{"LC_ALL=C.UTF-8"}}) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"/s"},
          std::vector<std::string>{"--html5"}}) {
      SCOPED_TRACE(::testing::PrintToString(env) + ::testing::PrintToString(options));
      std::map<std::string, std::string> expected;
      for (const std::string& document : documents) {
        std::vector<std::string> args = options;
        args.push_back(document);
        // With no page named, the page goes beside its input under the name the batch run will
        // use, so the two can be compared by path.
        EXPECT_EQ(run_in(dir, args, env).status, 1) << document;
        expected[page_of(document)] = read_file(dir.file(page_of(document)));
        // The batch runs must start without pages, or they could find them up to date and convert
        // nothing.
        fs::remove(dir.file(page_of(document)));
      }
      for (int round = 0; round < 8; ++round) {
        std::shuffle(documents.begin(), documents.end(), random);
        std::string list;
        for (const std::string& document : documents) list += document + "\n";
        // The rounds use 1, 2, 3, 4 and then again 1 to 4 workers, so each number of workers meets
        // two orders. A single worker converts all ten documents in turn, which gives anything
        // carried over the most chances to show.
        const std::string jobs = "--jobs=" + std::to_string(round % 4 + 1);
        // The trace holds the number of workers and the list, which is what it takes to repeat a
        // failing round by hand.
        SCOPED_TRACE(jobs + ", in this order:\n" + list);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--batch", "--files-from=-", "--quiet", jobs});
        const ProgramResult batch = run_in(dir, args, env, list);
        ASSERT_EQ(batch.status, 0) << batch.err;
        std::map<std::string, std::string> pages;
        // files_below has read the whole tree before the loop starts, so removing pages inside it
        // does not disturb a directory walk.
        for (const auto& [name, bytes] : files_below(dir.path())) {
          if (name.ends_with(".html")) {
            pages[name] = bytes;
            fs::remove(dir.file(name));
          }
        }
        // The names are compared first, so a missing or extra page is reported as such. It also
        // means the lookup by name below finds an entry each time and does not add an empty one.
        ASSERT_EQ(names_of(pages), names_of(expected));
        for (const auto& [name, bytes] : expected) {
          // The first page that differs is shown, and the test ends there.
          ASSERT_EQ(pages[name], bytes) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumivert::testing
