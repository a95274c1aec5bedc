/* liblumivert: plain text to HTML pages, as the lumivert program makes them.
 *
 *   lumivert_options options = lumivert_default_options();
 *   options.profile = LUMIVERT_HTML5;
 *   lumivert_buffer page = {0};
 *   char *message = NULL;
 *   lumivert_status status =
 *       lumivert_convert(&options, text, size, lumivert_buffer_write, &page, &message);
 *   if (status != LUMIVERT_OK) {
 *     fprintf(stderr, "%s\n", message);
 *     lumivert_free(message);
 *   }
 *   ... page.data, page.size ...
 *   lumivert_free(page.data);
 *
 * or a file's page written beside it, replaced whole, with what the conversion found:
 *
 *   lumivert_report report = lumivert_new_report();
 *   if (lumivert_convert_file(&options, "notes.txt", NULL, &report) == LUMIVERT_OK)
 *     printf("notes.html, %s: %s\n", report.charset, report.title);
 *   else
 *     fprintf(stderr, "%s\n", report.message);
 *   lumivert_report_free(&report);
 *
 * A conversion reads only its input and its options: no global state, no console, no file but
 * the ones it is given and those of a base folder the options name. Any number of conversions
 * may run at once, from any threads, and an options struct may be shared between them while
 * nobody changes it.
 *
 * The structs lumivert_options and lumivert_report grow: new fields are only ever appended, and
 * each struct starts with its own size, struct_size, so that the library reads and writes only
 * the fields the caller was built with. Always start from lumivert_default_options() and
 * lumivert_new_report(), which set struct_size and every default, then change the fields
 * wanted; a field added later keeps, at its default, what a library without it did.
 */
#ifndef LUMIVERT_H
#define LUMIVERT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMIVERT_VERSION_MAJOR 2
#define LUMIVERT_VERSION_MINOR 0
#define LUMIVERT_VERSION_PATCH 0
#define LUMIVERT_VERSION_STRING "2.0.0"

/* The library's version, "2.0.0": the library loaded, which may be newer than this header. */
const char *lumivert_version(void);

typedef enum lumivert_profile {
  LUMIVERT_CLASSIC = 0, /* the classic page, byte for byte the program's */
  LUMIVERT_HTML5 = 1    /* the modern page, as with the program's --html5 */
} lumivert_profile;

typedef struct lumivert_options {
  /* sizeof(lumivert_options) as the caller knows it; lumivert_default_options() sets it. The
   * library reads only the fields that lie within it and takes the defaults for the others; 0,
   * or less than this first version's fields take, is LUMIVERT_BAD_ARGUMENT. */
  size_t struct_size;
  /* A lumivert_profile: LUMIVERT_CLASSIC (the default) or LUMIVERT_HTML5. Held in an int, so
   * that any value a caller stores is refused cleanly. */
  int profile;
  /* The document's character set, as the program's --charset names it: "UTF-8", "latin1",
   * "CP850", "CP866", "KOI8-R", "windows-1251", ... NULL: its bytes decide, as they do for the
   * program in a UTF-8 locale (LC_ALL=C.UTF-8): UTF-8 if they are that, else Latin-1 with the
   * Windows punctuation. */
  const char *charset;
  int smart_anchors;   /* the program's /s: a line's first address links the rest of the line; 0 */
  int mail;            /* the document is one mail, as in the program's mail mode; 0 */
  int address_section; /* the program's /a: a closing address section; 0 */
  /* The page's title. NULL: the document's own title line (the modern page: else name). */
  const char *title;
  /* The document's name, as a file name: the modern page's title when nothing else gives one.
   * NULL: none ("Untitled"); for lumivert_convert_file, the input's name. */
  const char *name;
  /* The modern page only; an error with the classic profile. */
  const char *const *css; /* css_count style sheet addresses, in order; NULL: none */
  size_t css_count;
  const char *lang; /* the page's language tag ("en", "pt-BR"); NULL: guessed */
  int fragment;     /* the body's content alone, no head or frame; 0 */
  int no_style;     /* no built-in style sheet; 0 */
  int toc;          /* a table of contents after the first heading; 0 */
  /* The folder whose image files are probed for their sizes and whose lumivert.ini holds
   * entity mappings, as the program's current folder and its own folder. NULL: no file is
   * read, every image counts as missing. Files are read only inside the folder: an image name
   * that is absolute, goes up with "..", or passes through a symbolic link (even one pointing
   * inside the folder) counts as missing, and a lumivert.ini that is a link is not read. */
  const char *base_folder;
  /* The largest input taken, in bytes; a longer one is refused with LUMIVERT_TOO_LARGE, and of
   * a file no more than one byte past it is read. 64 MiB; 0: no limit of the caller's. Each
   * profile also has a limit of its own: the classic page takes 8,192 lines, the modern page
   * less than 1 GiB. */
  size_t max_input_bytes;
} lumivert_options;

/* Fills the struct_size bytes at options with the defaults, struct_size included: what
 * lumivert_default_options() does with the size this header gives. For callers that cannot use
 * the inline function, such as a foreign-function interface. */
void lumivert_init_options(lumivert_options *options, size_t struct_size);

/* The options with every default filled in, struct_size first. */
static inline lumivert_options lumivert_default_options(void) {
  lumivert_options options;
  lumivert_init_options(&options, sizeof options);
  return options;
}

typedef enum lumivert_status {
  LUMIVERT_OK = 0,
  LUMIVERT_BAD_ARGUMENT = 1, /* a null pointer, a struct_size too small, an unknown character
                                set, a bad language tag, an option of the modern page with the
                                classic profile */
  LUMIVERT_TOO_LARGE = 2,    /* longer than max_input_bytes, or than the profile takes */
  LUMIVERT_BAD_INPUT = 3,    /* the classic profile: UTF-16 or UTF-32 that is not valid (the
                                modern page shows U+FFFD for what is not); with mail, not a
                                mail; an input file that is a FIFO, socket or device */
  LUMIVERT_WRITE_FAILED = 4, /* the write function returned nonzero */
  LUMIVERT_NO_MEMORY = 5,
  LUMIVERT_FILE_ERROR = 6, /* a file could not be read or the page written: the report's
                              error_number is the errno (ELOOP: a symbolic link at the page's
                              name, left alone) */
  LUMIVERT_SAME_FILE = 7,  /* the page would be written over the input itself (the same path,
                              a hard link or a symbolic link to it) */
  LUMIVERT_HTML_INPUT = 8  /* the input's name is a page's (lumivert_has_html_extension) */
} lumivert_status;

/* What a conversion did and found. The caller sets struct_size (lumivert_new_report() does);
 * the library writes only the fields within it. A struct_size of 0, or less than this first
 * version's fields take, is LUMIVERT_BAD_ARGUMENT, and the report is left as it was. */
typedef struct lumivert_report {
  size_t struct_size;
  lumivert_status status; /* what the call returned */
  int error_number;       /* LUMIVERT_FILE_ERROR: the errno that stopped it; else 0 */
  char *message;          /* on an error, its description; NULL on success */
  /* On success, the character set of the page's bytes, named as its head declares it:
   * "UTF-8" (every modern page), "windows-1252", "IBM866", "KOI8-R" or "windows-1251"; or
   * "IBM850" for a classic page of code page 850, whose head names none. The library's own
   * text: never freed. NULL on an error. */
  const char *charset;
  /* On success, the page's title as text in that character set (no entities); NULL on an
   * error. */
  char *title;
} lumivert_report;

/* An empty report, struct_size set. */
static inline lumivert_report lumivert_new_report(void) {
  lumivert_report report = {sizeof(lumivert_report), LUMIVERT_OK, 0, NULL, NULL, NULL};
  return report;
}

/* Frees the texts a report holds (message, title) and sets them to NULL. A report reused for
 * another call is freed first. NULL is ignored. */
void lumivert_report_free(lumivert_report *report);

/* Takes the next size bytes of the page; returns 0, or nonzero to stop the conversion. */
typedef int (*lumivert_write_fn)(void *context, const char *bytes, size_t size);

/* Converts the size bytes at input (NULL when size is 0) into a page, handed to write in pieces
 * of about 64 KiB as it is made. On an error the page is incomplete and should be dropped; when
 * message is not NULL, *message is then set to a description of the error (free it with
 * lumivert_free), else to NULL. The status tells what went wrong. */
lumivert_status lumivert_convert(const lumivert_options *options, const char *input, size_t size,
                                 lumivert_write_fn write, void *context, char **message);

/* lumivert_convert with a report (NULL: none) in place of the message. */
lumivert_status lumivert_convert_reported(const lumivert_options *options, const char *input,
                                          size_t size, lumivert_write_fn write, void *context,
                                          lumivert_report *report);

/* Converts the file at input_path into the page at output_path; NULL: the page's name of
 * input_path (lumivert_page_name), beside it. As the program does: an input whose name is a
 * page's is refused (LUMIVERT_HTML_INPUT), and so is an output that is the input
 * (LUMIVERT_SAME_FILE), before anything is written.
 *
 * The input: symbolic links in input_path are resolved once, before it is opened, and the file
 * they lead to is opened without following a link at its name, so a link put there meanwhile
 * is refused (LUMIVERT_FILE_ERROR, ELOOP). Only a regular file is read: a folder is
 * LUMIVERT_FILE_ERROR (EISDIR), a FIFO, socket or device LUMIVERT_BAD_INPUT, and none of them
 * is waited for.
 *
 * The page is written to a temporary file ".NAME.lumivert-XXXXXX" beside it and renamed over
 * it once whole, so a failure leaves an existing page as it was and no temporary file; an
 * existing page keeps its permissions, a new one gets 0666 less the umask, and a FIFO or a
 * device is written directly. A symbolic link at the page's name is never written through: it
 * is refused (LUMIVERT_FILE_ERROR, ELOOP) and left as it is, so that nobody who can write to
 * the page's folder can make the page replace another file. report: NULL, or where the outcome
 * goes. */
lumivert_status lumivert_convert_file(const lumivert_options *options, const char *input_path,
                                      const char *output_path, lumivert_report *report);

/* Converts the file at input_path, refused as by lumivert_convert_file, into a page handed to
 * write as lumivert_convert hands it. */
lumivert_status lumivert_convert_file_to(const lumivert_options *options, const char *input_path,
                                         lumivert_write_fn write, void *context,
                                         lumivert_report *report);

/* Checks options as a conversion does, converting nothing: LUMIVERT_OK, or LUMIVERT_BAD_ARGUMENT
 * with *message (when message is not NULL) as lumivert_convert sets it. */
lumivert_status lumivert_check_options(const lumivert_options *options, char **message);

/* The name of input_name's page, as the program derives it: the last extension of the final
 * path component replaced by ".html" ("a/report.txt" -> "a/report.html", "notes" ->
 * "notes.html", "d.v2/notes" -> "d.v2/notes.html"). Free it with lumivert_free; NULL when
 * input_name is NULL or memory ran out. */
char *lumivert_page_name(const char *input_name);

/* Nonzero when the last extension of name's final path component begins with "html", in any
 * case ("x.html", "x.HTML5"; not "x.htm"): such a file is taken for a page and never converted,
 * so that no page is written over its own input. 0 for NULL. */
int lumivert_has_html_extension(const char *name);

/* A page in memory, grown by lumivert_buffer_write; start from all zeros. data is kept
 * NUL-terminated; free it with lumivert_free. */
typedef struct lumivert_buffer {
  char *data;
  size_t size;
  size_t capacity;
} lumivert_buffer;

/* A write function appending to the lumivert_buffer that context points to. */
int lumivert_buffer_write(void *context, const char *bytes, size_t size);

/* Frees what the library allocated: messages, page names and buffers' data. NULL is ignored. */
void lumivert_free(void *pointer);

#ifdef __cplusplus
}
#endif

#endif /* LUMIVERT_H */
