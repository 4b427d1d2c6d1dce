#include "platform/runtime/Diagnostics.h"

#include <cerrno>
#include <string>

#include <errno.h>
#include <unistd.h>

namespace platform {

namespace {

std::string& diagnosticsName() {
    static std::string name = program_invocation_short_name;
    return name;
}

} // namespace

void setDiagnosticsName(std::string_view name) {
    diagnosticsName() = name;
}

void diagnose(std::string_view line) {
    std::string text = diagnosticsName();
    text.append(": ").append(line).append("\n");
    // A short write (a pipe that is nearly full) goes on where it stopped; a line that cannot be written
    // is dropped, as there is nowhere else to say so.
    std::string_view left = text;
    while (!left.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, left.data(), left.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        left.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace platform
