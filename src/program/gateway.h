// Gateway mode: one page for a web server, on standard output.
#pragma once

#include <cstdio>

#include "program/command_line.h"
#include "program/console.h"
#include "program/run_state.h"

namespace lumivert {

constexpr const char* GateFileName = "lumivert.gate";
constexpr const char* GatewayInputName = "lumivert.txt";

// Opens the gate file for reading when this run is a gateway run: the program runs under a web
// server's CGI (GATEWAY_INTERFACE is set, even empty) and the gate file is a regular file or a
// link to one. nullptr otherwise: then the run is an ordinary one.
std::FILE* open_gate_file();

// Runs a whole gateway run with the open gate file and the page's options, and returns its exit
// status.
int run_gateway_mode(RunState& state, std::FILE* gate, const RunOptions& options, Console& console);

}  // namespace lumivert
