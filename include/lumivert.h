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
 * A conversion reads only the bytes it is given and its options: no global state, no console,
 * no file unless the options name a base folder. Any number of conversions may run at once,
 * from any threads, and an options struct may be shared between them while nobody changes it.
 */
#ifndef LUMIVERT_H
#define LUMIVERT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMIVERT_VERSION_MAJOR 1
#define LUMIVERT_VERSION_MINOR 4
#define LUMIVERT_VERSION_PATCH 0
#define LUMIVERT_VERSION_STRING "1.4.0"

/* The library's version, "1.4.0": the library loaded, which may be newer than this header. */
const char *lumivert_version(void);

typedef enum lumivert_profile {
  LUMIVERT_CLASSIC = 0, /* the classic page, byte for byte the program's */
  LUMIVERT_HTML5 = 1    /* the modern page, as with the program's --html5 */
} lumivert_profile;

typedef struct lumivert_options {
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
   * NULL: none ("Untitled"). */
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
  /* The largest input taken, in bytes; a longer one is refused with LUMIVERT_TOO_LARGE.
   * 64 MiB. Each profile also has a limit of its own: the classic page takes 8,192 lines,
   * the modern page 1 GiB. */
  size_t max_input_bytes;
} lumivert_options;

/* The options with every default filled in. */
lumivert_options lumivert_default_options(void);

typedef enum lumivert_status {
  LUMIVERT_OK = 0,
  LUMIVERT_BAD_ARGUMENT = 1, /* a null pointer, an unknown character set, a bad language tag, an
                                option of the modern page with the classic profile */
  LUMIVERT_TOO_LARGE = 2,    /* longer than max_input_bytes, or than the profile takes */
  LUMIVERT_BAD_INPUT = 3,    /* UTF-16 or UTF-32 that is not valid; with mail, not a mail */
  LUMIVERT_WRITE_FAILED = 4, /* the write function returned nonzero */
  LUMIVERT_NO_MEMORY = 5
} lumivert_status;

/* Takes the next size bytes of the page; returns 0, or nonzero to stop the conversion. */
typedef int (*lumivert_write_fn)(void *context, const char *bytes, size_t size);

/* Converts the size bytes at input (NULL when size is 0) into a page, handed to write in pieces
 * of about 64 KiB as it is made. On an error the page is incomplete and should be dropped; when
 * message is not NULL, *message is then set to a description of the error (free it with
 * lumivert_free), else to NULL. The status tells what went wrong. */
lumivert_status lumivert_convert(const lumivert_options *options, const char *input, size_t size,
                                 lumivert_write_fn write, void *context, char **message);

/* A page in memory, grown by lumivert_buffer_write; start from all zeros. data is kept
 * NUL-terminated; free it with lumivert_free. */
typedef struct lumivert_buffer {
  char *data;
  size_t size;
  size_t capacity;
} lumivert_buffer;

/* A write function appending to the lumivert_buffer that context points to. */
int lumivert_buffer_write(void *context, const char *bytes, size_t size);

/* Frees what the library allocated: messages and buffers' data. NULL is ignored. */
void lumivert_free(void *pointer);

#ifdef __cplusplus
}
#endif

#endif /* LUMIVERT_H */
