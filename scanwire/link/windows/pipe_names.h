// Where a user's virtual scanners live on Windows: one named pipe pair per
// scanner, under a name that carries the user's SID, and one marker file per
// scanner in the user's local application data, which is how hosts find
// them (the pipe namespace cannot be listed everywhere: Wine refuses it).
//
// A scanner `tail` (link::ScannerName) has
//   \\.\pipe\scanwire-<SID>-<tail>       the input pipe: hello, input reports
//   \\.\pipe\scanwire-<SID>-<tail>.out   the output pipe: output reports, acks
//   <local app data>\scanwire\scanners\<tail>   the marker, deleted on close
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace scanwire::link {

// The input pipe's full name for a scanner called `tail`, for the user whose
// SID text is `sid`.
std::string InputPipeName(const std::string& sid, const std::string& tail);

// The output pipe that belongs to an input pipe. Both have one instance
// only, and the scanner serves the output pipe only to the process that
// holds its input pipe.
std::string OutputPipeName(const std::string& inputPipeName);

// The marker folder (UTF-8), in the user's local application data as the
// shell knows it; empty when the shell knows none.
std::string MarkerDirectory();

// Creates the marker folder and its parents when missing; throws
// std::runtime_error naming the fault.
void EnsureMarkerDirectory();

// The scanners' tails the markers name, in name order; none when the folder
// is missing.
std::vector<std::string> ListMarkedScanners();

}  // namespace scanwire::link
