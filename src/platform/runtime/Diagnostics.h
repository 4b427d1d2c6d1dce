#pragma once

#include <string_view>

namespace platform {

// Every line the program says about a problem goes through here, so that all of them read alike and none
// is torn apart by another thread's line.

// The name each line starts with. The program sets it once at start, before a second thread runs; until
// then lines start with the name the program was started by.
void setDiagnosticsName(std::string_view name);
// Writes "name: line" and a line break to standard error in one write.
void diagnose(std::string_view line);

} // namespace platform
