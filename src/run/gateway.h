// Gateway mode: one page for a web server, on standard output.
#pragma once

#include <cstdio>

#include "run/console.h"
#include "run/run_state.h"

namespace lumivert {

constexpr const char* GateFileName = "lumivert.gate";
constexpr const char* GatewayInputName = "lumivert.txt";

// Opens the gate file for reading; nullptr when there is none. A folder of that name is none:
// fopen would open it, but it can give no lines, and gateway mode deletes its input.
std::FILE* open_gate_file();

// Runs a whole gateway run with the open gate file and returns its exit status.
int run_gateway_mode(RunState& state, std::FILE* gate, Console& console);

}  // namespace lumivert
