// What every fuzz target uses to state a property: a broken property aborts at once, which both
// libFuzzer and the replay main report as a failure with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace lumivert::fuzzing {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace lumivert::fuzzing
