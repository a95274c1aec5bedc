// Mail runs: every mail file of the current folder becomes a page, and mailindex.html lists them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

// ListHead, then the entries, then ListEnd make up the whole of mailindex.html, so a test can
// compare the page byte for byte. ListHead stops at "<ol>" without a newline because each entry
// and ListEnd bring their own in front.
constexpr const char* ListHead =
    "<HTML>\n<HEAD>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\n"
    "<TITLE>\nautomatically generated list\n</TITLE>\n"
    "<META CONTENT=\"1.0\" NAME=\"Version\">\n"
    "<META CONTENT=\"en\" NAME=\"Language\">\n"
    "<META CONTENT=\"1998-03-07\" NAME=\"Date-Created\">\n"
    "<META CONTENT=\"LUMIVERT\" NAME=\"Generator\">\n</HEAD>\n"
    "\n<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\" LINK=\"#0000AA\" VLINK=\"#777777\">\n"
    "<h1>Mail list</h1>\n\n<ol>";
constexpr const char* ListEnd = "\n</ol></body></html>";

constexpr const char* Message =
    "From alice@example.org Tue Mar  3 10:00:00 1998\n"
    "Subject: ferry timetable\n"
    "To: crew@example.org\n"
    "\n"
    "Hello crew,\n"
    "\n"
    "the new timetable starts on Monday.\n";

// A list entry: the page's address is "./" and its name percent-encoded.
std::string entry(const std::string& target, const std::string& text) {
  // Both arguments go in as they are: the caller spells out the percent-encoded address and the
  // HTML-escaped text, so the expected bytes do not rest on a second encoder here.
  return "\n<li><a href=\"./" + target + "\">" + text + "\n</a>";
}

TEST(Mail, SelectsFilesWhoseFirstLineHoldsFrom) {
  ScopedTempDir dir;
  write_file(dir.file("msg.001"), Message);
  write_file(dir.file("msg.002"), Message);
  write_file(dir.file("inbox"), Message);
  // "From" need not open the first line. The next two files show that its case and the space after
  // it count.
  write_file(dir.file("late"), "Re: From here on\nbody text\n");
  write_file(dir.file("lower"), "from bob\n\nbody\n");
  write_file(dir.file("colon"), "From: bob\n\nbody\n");
  write_file(dir.file("empty"), "");
  // Here the word starts at offset 1031 of the first line and the file is not listed: only a
  // leading part of an overlong line is searched.
  write_file(dir.file("long-first-line"), std::string(1030, 'x') + " From me\n\nbody\n");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  // A valid mail one level down; its absence from the list shows that the run does not descend
  // into folders.
  write_file(dir.file("folder/inner"), Message);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);

  // The extra "/?" and "mail" change nothing: the second run below, with "/m" alone, gives the
  // same list.
  const ProgramResult result = run_in(dir, {"/m", "/?", "mail"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(dir.file("mailindex")), "inbox\nlate\nmsg.001\nmsg.002\n");
  // The last extension gives way to ".html", so msg.001 and msg.002 both link to msg.html: four
  // entries, three pages.
  EXPECT_EQ(read_file(dir.file("mailindex.html")),
            std::string(ListHead) + entry("inbox.html", "inbox") + entry("late.html", "late") +
                entry("msg.html", "msg.001") + entry("msg.html", "msg.002") + ListEnd);
  for (const char* page : {"inbox.html", "late.html", "msg.html"}) {
    EXPECT_TRUE(file_exists(dir.file(page))) << page;
  }
  EXPECT_FALSE(file_exists(dir.file("lower.html")));
  EXPECT_FALSE(file_exists(dir.file("long-first-line.html")));

  // A second run finds the same mail files: its own pages are no mail.
  EXPECT_EQ(run_in(dir, {"/m"}).status, 1);
  EXPECT_EQ(read_file(dir.file("mailindex")), "inbox\nlate\nmsg.001\nmsg.002\n");
}

TEST(Mail, NoMailFilesGiveAnEmptyList) {
  ScopedTempDir dir;
  const ProgramResult result = run_in(dir, {"/m"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(dir.file("mailindex")), "");
  // With no entries, "<ol>" is followed directly by ListEnd; both files are still written.
  EXPECT_EQ(read_file(dir.file("mailindex.html")), std::string(ListHead) + ListEnd);
}

TEST(Mail, ReservedCharactersOfNamesAreEscaped) {
  ScopedTempDir dir;
  write_file(dir.file("a<b>&\"c\".txt"), Message);
  EXPECT_EQ(run_in(dir, {"/m"}).status, 1);
  // One name is encoded in two ways: "<" becomes %3C in the address and &lt; in the visible text.
  // Only the text keeps the ".txt".
  EXPECT_EQ(read_file(dir.file("mailindex.html")),
            std::string(ListHead) +
                entry("a%3Cb%3E%26%22c%22.html", "a&lt;b&gt;&amp;&quot;c&quot;.txt") + ListEnd);
  EXPECT_TRUE(file_exists(dir.file("a<b>&\"c\".html")));
}

TEST(Mail, OutputNameTakesEveryPage) {
  ScopedTempDir dir;
  write_file(dir.file("one"), Message);
  write_file(dir.file("two"), std::string(Message) + "P.S. the second one\n");
  EXPECT_EQ(run_in(dir, {"/m", "x", "all.html"}).status, 1);
  // Mails are taken in name order, so the postscript of "two" shows that the later mail reached
  // all.html as well.
  EXPECT_NE(read_file(dir.file("all.html")).find("P.S. the second one"), std::string::npos);
  EXPECT_FALSE(file_exists(dir.file("one.html")));
  // The entries follow the names of the mails, not the output name given on the command line.
  EXPECT_EQ(read_file(dir.file("mailindex.html")),
            std::string(ListHead) + entry("one.html", "one") + entry("two.html", "two") + ListEnd);
}

TEST(Mail, EveryWayAMailRunEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* setup;  // "index-dir", "list-dir", "html-mail" or ""
    std::string out;
    int status;
  };
  // Status 1 is also what a completed run returns, so the refused folder name can be told from
  // success only by its message; the other three endings return 0.
  const Case cases[] = {
      {"input name with a folder",
       {"/m", "mail/box"},
       "",
       "\n You can run lumivert in mail mode only for current directory",
       1},
      {"index cannot be created",
       {"/m"},
       "index-dir",
       " ERROR in writing output file ./mailindex",
       0},
      {"list page cannot be created",
       {"/m"},
       "list-dir",
       " ERROR in writing output file mailindex.html",
       0},
      {"mail file named like a page", {"/m"}, "html-mail", " Cannot operate with *.htm* files", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("msg"), Message);
    // Copied into a std::string so that == below compares the text and not two pointers.
    const std::string setup = c.setup;
    // A folder in the place of the output file blocks its creation even for root, whom permission
    // bits would not stop.
    if (setup == "index-dir") {
      ASSERT_EQ(::mkdir(dir.file("mailindex").c_str(), 0755), 0);
    }
    if (setup == "list-dir") {
      ASSERT_EQ(::mkdir(dir.file("mailindex.html").c_str(), 0755), 0);
    }
    // Its first line makes it a mail, and its page would get the name saved.html, the mail itself.
    if (setup == "html-mail") write_file(dir.file("saved.html"), Message);
    const ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    // However the run ends, the mail must be left as it was.
    EXPECT_EQ(read_file(dir.file("msg")), Message);
  }
}

// A folder that others may write to: names chosen to attack the list page, links that lead
// to private files or to files the run would overwrite.
TEST(Mail, SharedFolderNamesAndLinksAreHarmless) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir(dir.file("mail").c_str(), 0755), 0);
  const std::string mail = dir.file("mail/");
  const std::string script_name = "javascript:document.title='XSS';({}).x";
  // Each name tests one step: the colon could pass for a URL scheme, "#" would begin a fragment,
  // and "%41" would decode to "A" unless its "%" is written as %25.
  for (const std::string& name : {script_name, std::string("Re: meeting #2"), std::string("a%41b"),
                                  std::string("mailindex.txt")}) {
    write_file(mail + name, Message);
  }
  write_file(dir.file("profile"), "export PATH=/usr/bin\n");
  write_file(dir.file("private-mbox"), Message);
  // The target is a valid mail, so only being a link can keep this entry out of the list.
  ASSERT_EQ(::symlink(dir.file("private-mbox").c_str(), (mail + "linked").c_str()), 0);
  write_file(mail + "reply", Message);
  // This link occupies the name that the page of "reply" will take; writing through it would
  // change profile.
  ASSERT_EQ(::symlink(dir.file("profile").c_str(), (mail + "reply.html").c_str()), 0);

  ProgramRun run;
  run.args = {"/m"};
  run.cwd = dir.file("mail");
  const ProgramResult result = run_program(run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");

  // The link is no mail file; mailindex.txt would have its page overwritten by the list.
  EXPECT_EQ(read_file(mail + "mailindex"), "Re: meeting #2\na%41b\n" + script_name + "\nreply\n");
  EXPECT_EQ(read_file(mail + "mailindex.html"),
            std::string(ListHead) + entry("Re%3A%20meeting%20%232.html", "Re: meeting #2") +
                entry("a%2541b.html", "a%41b") +
                entry("javascript%3Adocument.title%3D%27XSS%27%3B%28%7B%7D%29.html", script_name) +
                entry("reply.html", "reply") + ListEnd);
  EXPECT_FALSE(file_exists(mail + "linked.html"));
  // The page replaces the link named like it, never the file the link leads to.
  EXPECT_EQ(read_file(dir.file("profile")), "export PATH=/usr/bin\n");
  struct stat info {};
  // lstat looks at the name itself; stat would follow a remaining link to profile and report a
  // regular file, hiding the failure.
  ASSERT_EQ(::lstat((mail + "reply.html").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_NE(read_file(mail + "reply.html").find("the new timetable"), std::string::npos);
}

TEST(Mail, BrowserOpensTheList) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
  // A script in place of the browser opener records its arguments, one a line; its folder comes
  // first in PATH so that it is the one found.
  write_file(dir.file("bin/xdg-open"),
             "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.file("opened") + "\"\n");
  ASSERT_EQ(::chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("mail").c_str(), 0755), 0);
  ProgramRun run;
  run.args = {"/m", "/e"};
  run.cwd = dir.file("mail");
  run.env = {"PATH=" + dir.file("bin") + ":/usr/bin:/bin"};
  EXPECT_EQ(run_program(run).status, 1);
  // The script may still be running when the program returns, so wait up to 200 times 10 ms for
  // its file. The shell creates that file before printf fills it, hence the further pause.
  for (int i = 0; i < 200 && !file_exists(dir.file("opened")); ++i) ::usleep(10000);
  ::usleep(20000);
  // A single line means a single argument, the full path of the list page.
  EXPECT_EQ(read_file(dir.file("opened")), dir.file("mail/mailindex.html") + "\n");
}

}  // namespace
}  // namespace lumivert::testing
