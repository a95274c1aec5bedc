// What lives for one run of the program.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace lumivert {

struct RunState {
  RunSettings settings;
  // Made without clearing: the line tables are written before they are read.
  std::unique_ptr<Scratch> scratch = std::make_unique_for_overwrite<Scratch>();
  std::string last_output_name;  // the page a browser opens after the run; empty: none
  bool last_output_is_file = false;
};

}  // namespace lumivert
