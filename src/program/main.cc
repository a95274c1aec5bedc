// lumivert: plain-text documents to HTML pages.
#include "program/run.h"

int main(int argc, char** argv) {
  return lumivert::run(argc, argv);
}
