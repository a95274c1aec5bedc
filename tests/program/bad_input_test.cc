// Bad input, end to end: every row runs the program on a hostile input or folder and checks the
// exact console text, the exit status, and that no file that was there before the run changed
// or went missing: the folder is snapshotted before and after, and the only differences allowed
// are the files a row names as made or removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

namespace fs = std::filesystem;

// The text is compared byte for byte, newlines at both ends included. Rows that expect it also
// expect status 1 and name no created file, so a page left behind fails them.
std::string too_long(const std::string& name) {
  return "\nFile too long, (more than 8192 lines) sorry. " + name + "\n";
}
// The blank line ends the CGI header, so the page itself starts right after this text.
constexpr const char* GatewayHeader = "Content-type: text/html; charset=windows-1252\n\n";
constexpr const char* UnderCgi = "GATEWAY_INTERFACE=CGI/1.1";  // a web server's CGI sets it
constexpr const char* Document = "Harbour notes\n\nThe ferry leaves at noon & returns at six.\n";

// --- Folder snapshots ---

// One folder entry as the test sees it. Regular files are compared by their bytes (a hash of
// them; past 16 MB by size and change times only); FIFOs and devices are never opened.
struct Entry {
  // Comes from symlink_status, so a link counts as a link whatever it points to, and a file
  // replaced by a link shows up as a change.
  fs::file_type type = fs::file_type::none;
  // Set for regular files only. Folders, FIFOs and devices keep the zeros here and below, so two
  // snapshots of them compare by type alone.
  std::uintmax_t size = 0;
  std::uint64_t hash = 0;
  // Stays 0 for files up to 16 MB, so rewriting one with the same bytes counts as no change, while
  // a larger file must not even be touched.
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  // The link's own text, not resolved, so dangling links can be compared too.
  std::string link_target;
  // Compares every field, which works only because snapshot leaves the fields it does not fill at
  // their defaults.
  bool operator==(const Entry&) const = default;
};

using Snapshot = std::map<std::string, Entry>;

// Returns 0 when the file cannot be opened; its size is still compared then. O_NONBLOCK keeps the
// open from waiting should the path turn out to be a FIFO.
std::uint64_t hash_file(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  unsigned char buffer[65536];
  ssize_t n;
  // The hash carries over from one chunk to the next, so short reads do not alter the result.
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    // The buffer is unsigned so that bytes above 0x7F are not sign-extended into the upper bits of
    // the hash.
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
  }
  ::close(fd);
  return hash;
}

// Walks the whole tree under root without following links to folders, which is the iterator's
// default. Keys are paths relative to root, the same form that rows use in created and removed.
Snapshot snapshot(const std::string& root) {
  Snapshot entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string path = item.path().string();
    struct stat info {};
    // An entry that is gone between the listing and this call is left out of the snapshot.
    if (::lstat(path.c_str(), &info) != 0) continue;
    Entry entry;
    entry.type = item.symlink_status().type();
    if (entry.type == fs::file_type::symlink) {
      entry.link_target = fs::read_symlink(item.path()).string();
    } else if (entry.type == fs::file_type::regular) {
      entry.size = static_cast<std::uintmax_t>(info.st_size);
      // The limit is 16777216 bytes. The sparse 200 MB files lie above it, so they are never read
      // through just to be compared.
      if (entry.size <= (16u << 20)) {
        entry.hash = hash_file(path);
      } else {
        // Both times are folded into nanoseconds. The change time is kept as well because a
        // program can set the modification time back, but not this one.
        entry.mtime_ns = info.st_mtim.tv_sec * 1000000000ll + info.st_mtim.tv_nsec;
        entry.ctime_ns = info.st_ctim.tv_sec * 1000000000ll + info.st_ctim.tv_nsec;
      }
    }
    // Cuts off root and the slash after it: with root /tmp/a, the path /tmp/a/sub/x becomes sub/x.
    // This needs a root without a trailing slash.
    entries[path.substr(root.size() + 1)] = entry;
  }
  return entries;
}

// Everything that was there stays byte for byte, except what the run removes on purpose; what
// is new was announced.
void expect_nothing_lost(const Snapshot& before, const Snapshot& after,
                         const std::vector<std::string>& created,
                         const std::vector<std::string>& removed) {
  // First pass, over the old entries: a name listed in removed must be gone, and any other must
  // still be there and equal in every field.
  for (const auto& [name, entry] : before) {
    const bool goes = std::find(removed.begin(), removed.end(), name) != removed.end();
    const auto found = after.find(name);
    if (goes) {
      EXPECT_TRUE(found == after.end()) << name << " should be gone";
    } else if (found == after.end()) {
      ADD_FAILURE() << name << " was lost";
    } else {
      EXPECT_TRUE(found->second == entry) << name << " was changed";
    }
  }
  // Second pass, over the new entries: a temporary file left behind fails here, in a subfolder
  // too, unless the row lists it.
  for (const auto& [name, entry] : after) {
    if (before.count(name)) continue;
    EXPECT_TRUE(std::find(created.begin(), created.end(), name) != created.end())
        << name << " was made unasked";
  }
  // Third pass: without it a run that made nothing would pass, since the loop above only looks at
  // files that exist.
  for (const std::string& name : created) {
    EXPECT_TRUE(after.count(name)) << name << " was not made";
  }
}

// --- Inputs ---

std::string random_bytes(std::size_t size, unsigned seed) {
  // The standard fixes the sequence mt19937 gives for a seed, so a failing row sees the same bytes
  // on every run.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The JFIF start every broken JPEG below shares: SOI, APP0 of length 16 ending at offset 20.
std::string jfif_start() {
  // The length of 20 has to be given: the literal holds NUL bytes, and without it the string would
  // stop after the first 4. The segment length of 16 counts its own two bytes, so the segment runs
  // from offset 4 to 20.
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
}

// A segment header at offset 20 and what follows it.
std::string jfif_with_segment(std::string length_bytes, std::size_t zeros_after) {
  // The length field sits at offset 22 and counts itself, so 2 is the smallest valid value. With
  // FF FF the next segment would be at 22 + 65535 = 65557, far past the end of a 28-byte file.
  // Callers pass the two bytes as a std::string literal so that NULs survive.
  return jfif_start() + "\xFF\xDB" + length_bytes + std::string(zeros_after, '\0');
}

// Converts the document in a folder of its own and returns the page, as a reference for
// same_page_as. The input is doc.txt here and in.txt in the rows, so the pages can only match if
// they do not carry the file's name.
std::string page_of(const std::string& document) {
  ScopedTempDir dir;
  write_file(dir.file("doc.txt"), document);
  // Status 1 goes with a page that was made, and 0 with an ERROR message, the reverse of the usual
  // shell convention. The table follows this throughout.
  EXPECT_EQ(run_in(dir, {"doc.txt"}).status, 1);
  return read_file(dir.file("doc.html"));
}

// The tests run in the C locale: a page declares windows-1252 or, for UTF-8 text, UTF-8.
void expect_whole_page(const std::string& page) {
  // Only the first 80 bytes are printed on failure, since a page made from random bytes can be
  // long and unreadable.
  EXPECT_TRUE(
      page.starts_with("<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"Content-Type\" "
                       "CONTENT=\"text/html; charset="))
      << page.substr(0, 80);
  // A page cut off partway would still have a good start; its end shows that it was written to the
  // last line.
  EXPECT_TRUE(page.ends_with("\n</BODY>\n</HTML>\n"));
}

// --- The table ---

using Prepare = std::function<void(const ScopedTempDir&)>;
using Check = std::function<void(const ScopedTempDir&, const ProgramResult&)>;

// Rows use designated initializers, which must follow the order of these fields. A field with a
// default can be left out of a row.
struct BadInputCase {
  const char* name;
  // Runs before the first snapshot, so whatever it makes counts as having been there already.
  Prepare setup;
  std::vector<std::string> args;
  std::vector<std::string> env = {};  // added to the run's environment
  // An empty string is a real expectation, that the run prints nothing, and so differs from
  // nullopt.
  std::optional<std::string> out;     // standard output, exact; nullopt: the check looks at it
  int status;
  std::vector<std::string> created = {};  // files the run makes
  std::vector<std::string> removed = {};  // files the run deletes on purpose
  // Runs after the second snapshot, while the folder still exists. An empty function means there
  // is nothing more to check.
  Check check = {};                       // anything more a row proves
};

// The lambda keeps its own copy of the contents, as it runs long after this call returns. An empty
// list gives a setup that does nothing, so every row has one that can be called.
Prepare files(std::vector<std::pair<std::string, std::string>> contents) {
  return [contents](const ScopedTempDir& dir) {
    for (const auto& [name, text] : contents) write_file(dir.file(name), text);
  };
}

// The order matters where the second step needs the first, as a hard link needs its file. A failed
// ASSERT_ in first only leaves that lambda, so then still runs.
Prepare with(Prepare first, Prepare then) {
  return [first, then](const ScopedTempDir& dir) {
    first(dir);
    then(dir);
  };
}

// ASSERT_ macros return from the enclosing function without a value, so these lambdas must return
// void.
Prepare make_dir(const std::string& name) {
  return [name](const ScopedTempDir& dir) { ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0755), 0); };
}

// The target is stored as given and not checked. A relative one is resolved from the link's own
// folder, so "in.txt" means the file beside the link.
Prepare make_symlink(const std::string& target, const std::string& name) {
  return [target, name](const ScopedTempDir& dir) {
    ASSERT_EQ(::symlink(target.c_str(), dir.file(name).c_str()), 0);
  };
}

// Nothing opens the other end, so a plain blocking open for reading would wait until the run's
// time limit.
Prepare make_fifo(const std::string& name) {
  return [name](const ScopedTempDir& dir) { ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0); };
}

// Turns a check on a page's text into a Check. The page is read when the check runs, not when the
// row is built.
Check page_check(const std::string& page_name, std::function<void(const std::string&)> body) {
  return [page_name, body](const ScopedTempDir& dir, const ProgramResult&) {
    body(read_file(dir.file(page_name)));
  };
}

// The expected page comes from a second run of the program, so this proves that two inputs give
// the same page, not what that page says.
Check same_page_as(const std::string& page_name, const std::string& document) {
  return page_check(page_name,
                    [document](const std::string& page) { EXPECT_EQ(page, page_of(document)); });
}

// A mail folder of 1000 mail files whose names hold spaces, quotes and bytes above 0x7F, beside
// entries that cannot be read as files: dangling links, a folder with a mail file's name, a FIFO.
std::vector<std::string> mail_names() {
  // The setup, the list of created files and the final check each call this separately, so it must
  // give the same names every time.
  std::vector<std::string> names;
  const char* const forms[] = {"mail %03d", "say \"%03d\"", "caf\xE9 %03d", "it's <%03d> & more"};
  for (int i = 0; i < 1000; ++i) {
    char name[64];
    // The form goes by i % 4, giving 250 names of each. For example, 1 gives say "001" and 3 gives
    // it's <003> & more. The number keeps all names distinct, and the longest has 17 characters.
    std::snprintf(name, sizeof name, forms[i % 4], i);
    names.push_back(name);
  }
  return names;
}

void make_mail_folder(const ScopedTempDir& dir) {
  int i = 0;
  for (const std::string& name : mail_names()) {
    write_file(dir.file(name), "From sender" + std::to_string(i++) + " Tue Mar  3 1998\n" +
                                   "Subject: note\n\nBody of the note.\n");
  }
  // Its first line does not begin with "From ", and the check on the index requires that it is
  // left out.
  write_file(dir.file("not mail"), "Hello\n");
  ASSERT_EQ(::symlink("nowhere", dir.file("gone 1").c_str()), 0);
  ASSERT_EQ(::symlink("missing/deeper", dir.file("gone 2").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("mail 1000").c_str(), 0755), 0);
  // This file begins like mail, so a search that went down into subfolders would make a page for
  // it and fail the row.
  write_file(dir.file("mail 1000/inner"), "From inside\n\nbody\n");
  ASSERT_EQ(::mkfifo(dir.file("mail fifo").c_str(), 0644), 0);
}

// Two index files and 1000 pages. These are the names as they are on disk; percent signs appear
// only in the links.
std::vector<std::string> mail_pages() {
  std::vector<std::string> pages = {"mailindex", "mailindex.html"};
  for (const std::string& name : mail_names()) pages.push_back(name + ".html");
  return pages;
}

std::vector<BadInputCase> bad_input_cases() {
  using namespace std::string_literals;
  const auto whole_page = page_check("in.html", expect_whole_page);
  // Both gate lines are captured by copy in the row's check, because these locals are gone by the
  // time it runs.
  const std::string gate_body = "<BODY CLASS=\"" + std::string(10000, 'b') + "\">\n";
  const std::string gate_closing = "<!--" + std::string(10000, 'c') + "-->\n";
  return {
      {.name = "random bytes",
       .setup = files({{"in.txt", random_bytes(1 << 16, 7)}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = whole_page},
      {.name = "NUL bytes",
       .setup = files({{"in.txt", std::string(10000, '\0') + "text after\n\0\0\n"s}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = whole_page},
      {.name = "0xFF runs",
       .setup = files(
           {{"in.txt", std::string(3000, '\xFF') + "\n\xFF\xFF\n" + std::string(1023, '\xFF')}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = whole_page},
      {.name = "empty file",
       .setup = files({{"in.txt", ""}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = page_check("in.html",
                           [](const std::string& page) {
                             EXPECT_NE(page.find("windows-1252\">\n<TITLE>\n\n</TITLE>\n"),
                                       std::string::npos);
                             expect_whole_page(page);
                           })},
      {.name = "directory as input",
       .setup = make_dir("sub"),
       .args = {"sub"},
       .out = " ERROR in opening input file sub",
       .status = 0},
      {.name = "missing input",
       .setup = files({}),
       .args = {"nope.txt"},
       .out = " ERROR in opening input file nope.txt",
       .status = 0},
      {.name = "200 MB without a line end",
       .setup =
           [](const ScopedTempDir& dir) {
             // Sparse: 200 MB of NUL bytes that take no disk space.
             const int fd = ::open(dir.file("big.txt").c_str(), O_CREAT | O_WRONLY, 0644);
             ASSERT_GE(fd, 0);
             // Extends the empty file to 209715200 bytes without writing any of them.
             ASSERT_EQ(::ftruncate(fd, 200ll << 20), 0);
             ::close(fd);
           },
       .args = {"big.txt"},
       .out = too_long("big.txt"),
       .status = 1,
       .check =
           [](const ScopedTempDir&, const ProgramResult& result) {
             // The document is read no further than the line limit needs: memory stays bounded.
             if (!program_is_wrapped()) {
               // The figure is in kilobytes, so the bound is 64 MB, less than a third of the file.
               // Loading the whole document would break it.
               EXPECT_LT(result.max_rss_kb, 64 * 1024);
             }
           }},
      {.name = "8192 lines",
       .setup = files({{"in.txt", numbered_lines(8192)}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = page_check("in.html",
                           [](const std::string& page) {
                             // The last line of the longest document accepted. With the next row,
                             // which adds one line and gets no page, it pins the limit from both
                             // sides.
                             EXPECT_NE(page.find("line 8191"), std::string::npos);
                             expect_whole_page(page);
                           })},
      {.name = "8193 lines make no page",
       .setup = files({{"in.txt", numbered_lines(8193)}}),
       .args = {"in.txt"},
       .out = too_long("in.txt"),
       .status = 1},
      {.name = "9000 lines leave the page before as it was",
       .setup = files({{"doc.txt", numbered_lines(9000)}, {"doc.html", "the good page\n"}}),
       .args = {"doc.txt"},
       .out = too_long("doc.txt"),
       .status = 1},
      {.name = "a read error leaves the page before as it was",
       .setup = files({{"page.html", "the good page\n"}}),
       .args = {"/proc/self/mem", "page.html"},
       .out = " ERROR in reading input file /proc/self/mem",
       .status = 0},
      {.name = "three names: the third is not overwritten",
       .setup = files({{"a.txt", Document}, {"b.txt", "bee\n"}, {"c.txt", "sea\n"}}),
       .args = {"a.txt", "b.txt", "c.txt"},
       .out = " ERROR: too many file names, expected INPUT [OUTPUT]",
       .status = 0},
      {.name = "a name at the root with a dot is no switch, so no mail run starts",
       .setup = files({{"msg", "From x\n\nbody\n"}}),
       .args = {"/m.lumivert-test-missing"},
       .out = " ERROR in opening input file /m.lumivert-test-missing",
       .status = 0},
      {.name = "CRLF line ends give the page of LF line ends",
       .setup = files({{"in.txt", "Harbour notes\r\n\r\nThe ferry leaves.\r\n"}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = same_page_as("in.html", "Harbour notes\n\nThe ferry leaves.\n")},
      {.name = "a lone CR stays",
       .setup = files({{"in.txt", "one\rtwo\rthree\n"}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = page_check("in.html",
                           [](const std::string& page) {
                             // Only a CR directly before a newline belongs to a line end; these
                             // two must reach the page as they are.
                             EXPECT_NE(page.find("one\rtwo\rthree"), std::string::npos);
                           })},
      {.name = "mixed line ends",
       .setup = files({{"in.txt", "Harbour\r\nnotes\nferry\r\rtimes\r\n\r\n"}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = same_page_as("in.html", "Harbour\nnotes\nferry\r\rtimes\n\n")},
      {.name = "output into a missing folder",
       .setup = files({{"in.txt", Document}}),
       .args = {"in.txt", "no/out.html"},
       .out = " ERROR in opening output file no/out.html\nNote! this program is FAT-free!",
       .status = 0},
      {.name = "output to a full disk",
       .setup = files({{"in.txt", Document}}),
       .args = {"in.txt", "/dev/full"},
       .out = " ERROR in writing output file /dev/full",
       .status = 0},
      {.name = "output is the input by name",
       .setup = files({{"in.txt", Document}}),
       .args = {"in.txt", "./in.txt"},
       .out = " ERROR: output file ./in.txt is the input file",
       .status = 0},
      {.name = "output is the input by hard link",
       .setup = with(files({{"in.txt", Document}}),
                     [](const ScopedTempDir& dir) {
                       // Two names for one file, neither a link to the other, so comparing paths
                       // or resolving symlinks would not reveal that the output is the input.
                       ASSERT_EQ(::link(dir.file("in.txt").c_str(), dir.file("hard.txt").c_str()),
                                 0);
                     }),
       .args = {"in.txt", "hard.txt"},
       .out = " ERROR: output file hard.txt is the input file",
       .status = 0},
      {.name = "output is the input by symlink",
       .setup = with(files({{"in.txt", Document}}), make_symlink("in.txt", "soft.html")),
       .args = {"in.txt", "soft.html"},
       .out = " ERROR: output file soft.html is the input file",
       .status = 0},
      {.name = "an image name that is a FIFO does not hang the run",
       .setup = with(files({{"in.txt", "The chart x.gif shows it.\n"}}), make_fifo("x.gif")),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = whole_page},
      {.name = "an image name that is a device",
       .setup = with(files({{"in.txt", "The chart x.gif shows it.\n"}}),
                     make_symlink("/dev/zero", "x.gif")),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = whole_page},
      {.name = "JPEG segments of length 0 and 1, and a seek past the end",
       .setup = files({{"in.txt", "Images zero.jpg one.jpg far.jpg here.\n"},
                       {"zero.jpg", jfif_with_segment("\x00\x00"s, 10)},
                       {"one.jpg", jfif_with_segment("\x00\x01"s, 10)},
                       {"far.jpg", jfif_with_segment("\xFF\xFF"s, 4)}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = page_check("in.html",
                           [](const std::string& page) {
                             // The text names all three images, so one search covers them. A
                             // broken image may cost its size but not the page.
                             EXPECT_EQ(page.find("WIDTH="), std::string::npos)
                                 << "no size from a broken JPEG";
                             expect_whole_page(page);
                           })},
      {.name = "a sparse 200 MB JPEG of empty segments, named 100 times",
       .setup = with(files({{"in.txt", "Photos\n\n" +
                                           [] {
                                             std::string lines;
                                             // If each mention scanned the image afresh, the cost
                                             // would count a hundred times against the run's time
                                             // limit.
                                             for (int i = 0; i < 100; ++i)
                                               lines += "see slow.jpg again\n";
                                             return lines;
                                           }()}}),
                     [](const ScopedTempDir& dir) {
                       // Segments of length 2 from the header on: the file is all 0xFF 0xDB
                       // 0x00 0x02 for its first MiB, then a hole of zeros up to 200 MB.
                       std::string segments = jfif_start();
                       while (segments.size() < (1u << 20)) segments += "\xFF\xDB\x00\x02"s;
                       // Starting from 20 bytes and adding 4 at a time, the loop stops at exactly
                       // 1048576, after 262139 segments. Each holds only its length field, so a
                       // reader moves on just 4 bytes per step.
                       write_file(dir.file("slow.jpg"), segments);
                       ASSERT_EQ(::truncate(dir.file("slow.jpg").c_str(), 200ll << 20), 0);
                     }),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = page_check("in.html",
                           [](const std::string& page) {
                             EXPECT_EQ(page.find("WIDTH="), std::string::npos);
                             expect_whole_page(page);
                           })},
      {.name = "a long run of spaces keeps the heading's end and an entity",
       .setup = files({{"in.txt", "Harbour x.com" + std::string(85, ' ') + "\n\nx.com" +
                                      std::string(90, ' ') + "<b> y.org\n"}}),
       .args = {"in.txt"},
       .out = "",
       .status = 1,
       .created = {"in.html"},
       .check = page_check("in.html",
                           [](const std::string& page) {
                             EXPECT_NE(page.find("</H1>"), std::string::npos);
                             // The "<" after 90 spaces must come out as a whole entity, and the
                             // text behind it must still be scanned, so that y.org becomes a link.
                             EXPECT_NE(page.find("&lt;b&gt; <A HREF"), std::string::npos);
                             expect_whole_page(page);
                           })},
      {.name = "gate file with 10,000-character lines",
       .setup = files({{"lumivert.gate", gate_body + gate_closing}, {"lumivert.txt", Document}}),
       .args = {},
       .env = {UnderCgi},
       .out = std::nullopt,
       .status = 1,
       .removed = {"lumivert.txt"},
       .check =
           [gate_body, gate_closing](const ScopedTempDir&, const ProgramResult& result) {
             EXPECT_TRUE(result.out.starts_with(GatewayHeader));
             // The gate file's first line must follow the head directly and uncut, in the place of
             // the page's own BODY tag.
             EXPECT_NE(result.out.find("</HEAD>\n" + gate_body), std::string::npos);
             EXPECT_TRUE(result.out.ends_with(gate_closing + "</HTML>\n"));
           }},
      {.name = "gateway input is a folder",
       .setup = with(files({{"lumivert.gate", "<BODY>\n"}}), make_dir("lumivert.txt")),
       .args = {},
       .env = {UnderCgi},
       .out = "Content-type: text/html\n\n ERROR in opening input file lumivert.txt",
       .status = 0},
      {.name = "a folder named like the gate file is no gate file",
       .setup = with(files({{"lumivert.txt", Document}}), make_dir("lumivert.gate")),
       .args = {"lumivert.txt"},
       .env = {UnderCgi},
       .out = "",
       .status = 1,
       .created = {"lumivert.html"}},
      {.name = "mail folder of 1000 files with odd names",
       .setup = make_mail_folder,
       .args = {"/m"},
       .out = "",
       .status = 1,
       .created = mail_pages(),
       .check =
           [](const ScopedTempDir& dir, const ProgramResult&) {
             // Every mail file, in byte order of the names; nothing else.
             std::vector<std::string> names = mail_names();
             // std::string compares bytes as unsigned values whatever the locale, which is the
             // order the index must have: caf, it's, mail, say.
             std::sort(names.begin(), names.end());
             std::string index;
             for (const std::string& name : names) index += name + "\n";
             // A plain truth test keeps a failure from printing both lists of 1000 names.
             EXPECT_TRUE(read_file(dir.file("mailindex")) == index) << "the mail index";
             const std::string list = read_file(dir.file("mailindex.html"));
             // The same name is escaped in two ways: percent codes in the address, entities in the
             // visible text.
             EXPECT_NE(list.find("\"./say%20%22001%22.html\">say &quot;001&quot;\n"),
                       std::string::npos);
             EXPECT_NE(list.find("\"./it%27s%20%3C003%3E%20%26%20more.html\">"
                                 "it's &lt;003&gt; &amp; more\n"),
                       std::string::npos);
             // The byte E9 is percent-coded in the address but stays a raw byte in the text.
             EXPECT_NE(list.find("\"./caf%E9%20002.html\">caf\xE9 002\n"), std::string::npos);
           }},
  };
}

TEST(BadInput, NothingIsLost) {
  for (const BadInputCase& c : bad_input_cases()) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    c.setup(dir);
    // Has to come after the setup and before the run; otherwise the setup's files would count as
    // made by the program.
    const Snapshot before = snapshot(dir.path());
    ProgramRun run;
    run.args = c.args;
    run.env = c.env;
    run.cwd = dir.path();
    run.timeout_seconds = 120;  // a FIFO that were opened would hang the run
    const ProgramResult result = run_program(run);
    EXPECT_FALSE(result.timed_out);
    if (c.out) {
      EXPECT_EQ(result.out, *c.out);
    }
    // Holds for the failing rows as well: their messages go to standard output, where out compares
    // them.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
    // The second snapshot is taken before the row's own check, so nothing that check does can be
    // put down to the program.
    expect_nothing_lost(before, snapshot(dir.path()), c.created, c.removed);
    if (c.check) c.check(dir, result);
  }
}

// --- Standard output that fails ---

// The page goes to standard output (gateway mode, and "-") and the reader has gone away (a pipe
// whose reading end is closed: EPIPE) or every write fails (/dev/full): the run ends with status 0
// and says so on standard error, and the gateway input is kept, so the request is not lost.
TEST(BadInput, StandardOutputGoneOrFull) {
  // About 82 KB in 3000 lines, which stays below the limit of 8192 lines, so the run gets as far
  // as writing.
  std::string log;  // long enough that the page is written in several pieces
  for (int i = 0; i < 3000; ++i) log += "Crossing " + std::to_string(i) + " left on time.\n";
  struct Mode {
    const char* name;
    Prepare setup;
    std::vector<std::string> args;
    // Fed to the program's standard input; only the "-" mode has any.
    std::string input;
    std::vector<std::string> env = {};
  };
  const Mode modes[] = {
      {"gateway",
       files({{"lumivert.gate", "<BODY>\n"}, {"lumivert.txt", log}}),
       {},
       "",
       {UnderCgi}},
      {"standard input to standard output", files({}), {"-"}, log},
      {"file to standard output", files({{"in.txt", log}}), {"in.txt", "-"}, ""},
  };
  for (const Mode& mode : modes) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::string(mode.name) + (full ? ", /dev/full" : ", reader gone"));
      ScopedTempDir dir;
      mode.setup(dir);
      const Snapshot before = snapshot(dir.path());
      int sink = -1;
      if (full) {
        sink = ::open("/dev/full", O_WRONLY);
      } else {
        int ends[2];
        // With the only reading end closed, the first write fails. It also raises SIGPIPE, which
        // ends a process by default, so the program must ignore or handle it to get to its
        // message.
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        // Both cases end with one descriptor in sink, so a single close after the run serves
        // either.
        sink = ends[1];
      }
      ASSERT_GE(sink, 0);
      ProgramRun run;
      run.args = mode.args;
      run.cwd = dir.path();
      run.input = mode.input;
      run.env = mode.env;
      run.stdout_fd = sink;
      const ProgramResult result = run_program(run);
      ::close(sink);
      EXPECT_EQ(result.status, 0);
      // The message goes to standard error because standard output is what failed. When /dev/full
      // is named as the output file, the table expects it on standard output instead.
      EXPECT_EQ(result.err, " ERROR in writing output file (standard output)");
      // Both lists are empty: lumivert.txt, which a successful gateway run removes, must still be
      // there, and no page may appear in the folder.
      expect_nothing_lost(before, snapshot(dir.path()), {}, {});
    }
  }
}

}  // namespace
}  // namespace lumivert::testing
