/* A C caller of the installed library: converts standard input, or the file named by a second
 * argument, to a page on standard output, and tells the page's character set on standard error.
 * With a first argument "html5", the modern page. Compiled as C99, warnings as errors. */
#include <lumivert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int write_to_file(void *context, const char *bytes, size_t size) {
  return fwrite(bytes, 1, size, (FILE *)context) == size ? 0 : 1;
}

int main(int argc, char **argv) {
  lumivert_options options = lumivert_default_options();
  lumivert_report report = lumivert_new_report();
  char *input = NULL;
  size_t size = 0;
  size_t capacity = 0;
  size_t got;
  lumivert_status status;
  if (argc > 1 && strcmp(argv[1], "html5") == 0) options.profile = LUMIVERT_HTML5;
  if (argc > 2) {
    status = lumivert_convert_file_to(&options, argv[2], write_to_file, stdout, &report);
  } else {
    options.name = "doc.txt";
    do {
      if (size == capacity) {
        char *grown;
        capacity = capacity == 0 ? 4096 : capacity * 2;
        grown = realloc(input, capacity);
        if (grown == NULL) return 2;
        input = grown;
      }
      got = fread(input + size, 1, capacity - size, stdin);
      size += got;
    } while (got != 0);
    status = lumivert_convert_reported(&options, input, size, write_to_file, stdout, &report);
    free(input);
  }
  if (status != LUMIVERT_OK) {
    fprintf(stderr, "lumivert %s: error %d: %s\n", lumivert_version(), (int)status, report.message);
    lumivert_report_free(&report);
    return 1;
  }
  fprintf(stderr, "%s\n", report.charset);
  lumivert_report_free(&report);
  return fflush(stdout) == 0 ? 0 : 1;
}
