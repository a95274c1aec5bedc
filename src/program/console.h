// The program's console texts and the one place that decides where they go.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lumivert {

namespace text {
constexpr std::string_view Banner = " Automatic Lumivert Converter Version 1.4 \n";
constexpr std::string_view Usage =
    "\n Usage: lumivert filename [filename.html] [/e|n] [/s] [/a] \n"
    "\n             n - start Netscape"
    "\n             e - start IBM WebExplorer"
    "\n             s - smart mode for anchors"
    "\n             m - mail mode"
    "\n             a - add copyright section "
    "\n    --charset=NAME - the text's character set (UTF-8, latin1, CP850, CP866, ...)"
    "\n           --html5 - a modern page (--title, --css, --no-style, --fragment, --lang)"
    "\n"
    "\n lumivert 1.4 - plain text to HTML, by the lumivert project\n";
// What --help adds after the usage text: every long option, one a line within 80 columns.
constexpr std::string_view LongOptionsHelp =
    "\n Long options (defaults may be put in ~/.config/lumivert/options):"
    "\n   --charset=NAME     the text's character set (UTF-8, latin1, CP850, CP866)"
    "\n   --title=TEXT       the page's title, in place of the first text line"
    "\n   --html5            a modern page; with it:"
    "\n   --css=URL            a style sheet in place of the built-in one (repeatable)"
    "\n   --no-style           no built-in style"
    "\n   --fragment           only the body's content, for a site's own template"
    "\n   --lang=CODE          the page's language tag (de, pt-BR)"
    "\n   --toc                a table of contents of the headings"
    "\n   --output-dir=DIR   the batch form: pages under DIR, in the inputs' tree"
    "\n   --batch            the batch form: pages beside their inputs; with either:"
    "\n   --include=GLOB       inputs of a walk (default: README*, *.txt...)"
    "\n   --files-from=FILE    more input names, one a line (-: standard input)"
    "\n   --null               --files-from's names end in a NUL byte"
    "\n   --jobs=N             worker threads, 1 to 1024 (default: one per processor)"
    "\n   --update             skip pages newer than their input, made alike"
    "\n   --force              replace files lumivert did not write"
    "\n   --index              an index.html in every folder of pages"
    "\n   --quiet              no progress line and no summary"
    "\n   --no-config        do not read the configuration file"
    "\n   --help             this text"
    "\n   --version          the program's name and version"
    "\n";
// --version: then the version and a line end.
constexpr std::string_view VersionHead = "lumivert ";
constexpr std::string_view OpenInputError = " ERROR in opening input file ";
constexpr std::string_view ReadInputError = " ERROR in reading input file ";
constexpr std::string_view HtmlInputRefused = " Cannot operate with *.htm* files";
constexpr std::string_view OpenOutputError = " ERROR in opening output file ";
constexpr std::string_view FatFree = "\nNote! this program is FAT-free!";
constexpr std::string_view WriteOutputError = " ERROR in writing output file ";
constexpr std::string_view OutputIsInputError = " ERROR: output file ";
constexpr std::string_view OutputIsInputTail = " is the input file";
constexpr std::string_view TooLongHead = "\nFile too long, (more than ";
constexpr std::string_view TooLongTail = " lines) sorry. ";       // then the input's name
constexpr std::string_view TooLongBytesTail = " bytes) sorry. ";  // the modern page's limit
constexpr std::string_view TooManyNames = " ERROR: too many file names, expected INPUT [OUTPUT]";
// Then the option and the usage text.
constexpr std::string_view UnknownOption = " ERROR: unknown option ";
// Then the name given to --charset.
constexpr std::string_view UnknownCharset = " ERROR: unknown character set ";
// Then the value given to --lang.
constexpr std::string_view BadLanguage = " ERROR: not a language code: ";
// Then the option, such as "--css".
constexpr std::string_view NeedsHtml5 = " ERROR: this option needs --html5: ";
constexpr std::string_view CodePageUnknown = "\noops! can't recognize codepage \n";
constexpr std::string_view MailDirectoryOnly =
    "\n You can run lumivert in mail mode only for current directory";
constexpr std::string_view GatewayHeader = "Content-type: text/html\n\n";
// Then the page's character set and GatewayCharsetHeaderEnd.
constexpr std::string_view GatewayCharsetHeader = "Content-type: text/html; charset=";
constexpr std::string_view GatewayCharsetHeaderEnd = "\n\n";
// A gateway's modern page: always UTF-8.
constexpr std::string_view ModernGatewayHeader = "Content-Type: text/html; charset=utf-8\n\n";
constexpr std::string_view GatewayInputError = " ERROR in opening input file lumivert.txt";
// The batch form's usage errors; then the option.
constexpr std::string_view NeedsBatch = " ERROR: this option needs --batch or --output-dir: ";
constexpr std::string_view MailInBatch =
    " ERROR: mail mode (/m) cannot be combined with --batch or --output-dir";
constexpr std::string_view BadJobs = " ERROR: --jobs needs a whole number from 1 to 1024: ";
constexpr std::string_view NoInput =
    " ERROR: no input: name files or folders, or give --files-from";
constexpr std::string_view BatchInGateway = " ERROR: the batch form is not for gateway mode";
// "3 converted, 1 up to date, 2 skipped, 0 failed": the batch form's summary, in four pieces.
constexpr std::string_view ConvertedTail = " converted, ";
constexpr std::string_view UpToDateTail = " up to date, ";
constexpr std::string_view SkippedTail = " skipped, ";
constexpr std::string_view FailedTail = " failed\n";
// After an input's name: "NAME: skipped: not text (gzip data)"; then what it is, and ")".
constexpr std::string_view SkippedNotText = ": skipped: not text (";
// After the name of an HTML page an --include glob took.
constexpr std::string_view SkippedPage = ": skipped: an HTML page\n";
// "README.Debian: page named README.Debian.html, as README.html is taken by another input".
constexpr std::string_view PageRenamed = ": page named ";
constexpr std::string_view PageRenamedAs = ", as ";
constexpr std::string_view PageRenamedTail = " is taken by another input\n";
// Then the page names the input could have: "README.html", or "notes.html, notes.txt.html".
constexpr std::string_view PageNameTaken = " ERROR: page name taken by another input: ";
// A listed folder whose pages would go where another input's go; then that place.
constexpr std::string_view PlaceTaken = " ERROR: its pages would go where another input's go: ";
// "ERROR: a/doc and b/doc would both go to site/doc": named inputs that would meet under
// --output-dir, in three pieces around the two names and the place.
constexpr std::string_view InputsMeet = " ERROR: ";
constexpr std::string_view InputsMeetAnd = " and ";
constexpr std::string_view InputsMeetTail = " would both go to ";
// A file of the batch form that failed without a message of its own.
constexpr std::string_view NotConverted = ": not converted";
// Then the name given to --files-from.
constexpr std::string_view OpenNamesError = " ERROR in opening the list of input names ";
// The configuration file's errors, after "FILE:LINE:"; then the line.
constexpr std::string_view NotLongOption = " ERROR: not a long option: ";
constexpr std::string_view NotForConfigFile = " ERROR: not an option for the configuration file: ";
// Then the configuration file's name.
constexpr std::string_view ConfigUnreadable = " ERROR in reading the configuration file ";
// --index: an index.html in the way, after its name and ": ".
constexpr std::string_view ForeignIndex = " ERROR: not replaced, as lumivert did not write it";
// --index: an input whose page would be a folder's index; then the page and IndexClashTail.
constexpr std::string_view IndexClash = " ERROR: the page ";
constexpr std::string_view IndexClashTail = " is the folder's index with --index";
// Then the name given to --files-from: a name in it that no file can have.
constexpr std::string_view NameTooLong =
    " ERROR: a name of 4096 bytes or more in the list of input names ";
// After " ERROR in opening input file NAME", why the batch form or mail mode did not open it.
constexpr std::string_view InputIsLinkTail = ": it is a symbolic link";
constexpr std::string_view InputNotRegularTail = ": it is no regular file";
constexpr std::string_view InputReplacedTail = ": it was replaced after it was found";
// After a page's name: why the batch form left what stands there as it was.
constexpr std::string_view PageNotOursTail =
    ": not replaced: it is no page of lumivert's (--force replaces it)";
constexpr std::string_view PageIsLinkTail = ": not replaced: it is a symbolic link";
constexpr std::string_view PageNotRegularTail = ": not replaced: it is no regular file";
// After a folder's name: a page's folder that is a link.
constexpr std::string_view FolderIsLinkTail = ": not entered: it is a symbolic link";
constexpr std::string_view EmptyOutputDir = " ERROR: --output-dir needs a folder name";
}  // namespace text

// Where messages go: standard output, except while a page is being written there.
struct Console {
  std::FILE* messages = stdout;
  std::FILE* errors = stderr;  // for what cannot go to messages
};

// The one place that decides where messages go. While a page goes to standard output, the
// messages of an ordinary or mail run move to standard error. A gateway's response holds its
// messages, so a gateway run keeps them on standard output.
void page_takes_standard_output(Console& console);

// Where the report of a failed write goes: a failed standard output cannot take its own report,
// so that goes to standard error.
Console console_for_write_error(const Console& console, bool standard_output);

// Writes text to the console as it stands, adding nothing.
void say(const Console& console, std::string_view text);

// Writes head, name and tail as one message.
void say(const Console& console, std::string_view head, std::string_view name,
         std::string_view tail = {});

}  // namespace lumivert
