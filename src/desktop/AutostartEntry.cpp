/*
 * Writes, rewrites or removes the user's autostart desktop entry for the clock. update() looks at
 * the place with lstat, writes text() when nothing is there, and rewrites or unlinks a regular
 * file only when ours() accepts it. Because ours() compares Exec with execValue() for the same
 * program, text() and the check always agree on what the clock writes. A failure leaves its
 * message for error().
 */
#include "desktop/AutostartEntry.h"

#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>

namespace app {

namespace {

// The marker value that text() writes into its own key and that ours() requires back.
constexpr std::string_view WrittenBy = "zorvo-alarm-clock";

// A string value as the desktop entry format stores it: backslashes and control characters escaped.
std::string escapedString(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group, values as stored (not unescaped); later lines win.
std::map<std::string, std::string> mainGroup(const std::string& bytes) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(bytes);
    std::string line;
    bool inGroup = false;
    // Strips blanks, tabs and the CR of CR LF files at both ends; a line of only these becomes
    // empty.
    const auto trim = [](std::string text) {
        const std::size_t first = text.find_first_not_of(" \t\r");
        const std::size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        // Every header switches the state, so a same-named key in any other group never reaches
        // the map.
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        // A key line without '=' is skipped, and key and value are both trimmed, so "Exec = x"
        // stores Exec as "x".
        if (inGroup && equals != std::string::npos)
            keys[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return keys;
}

// An errno of zero, as when the failing call set none, gives "unknown error" instead of the text
// for a stale code.
std::string systemError(const char* doing, const std::string& path, int error) {
    return std::string(doing) + " " + path + ": " + (error ? std::strerror(error) : "unknown error");
}

} // namespace

AutostartEntry AutostartEntry::forThisProgram() {
    return AutostartEntry(platform::userConfigDirectory() + "/autostart/zorvo-alarm-clock.desktop",
                          platform::programPath());
}

// An argument with a reserved character is quoted whole, and inside the quotes the four characters that
// keep a meaning there are escaped; a percent sign is doubled, since a single one starts a field code.
// The string escapes of the format come last, so a backslash in a quoted argument ends up as four.
std::string AutostartEntry::execValue(const std::string& program) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    // The blank in /opt/my clock/alarm makes the argument that path inside double quotes, while
    // /usr/bin/alarm has no reserved character and is written bare.
    const bool quoted = program.find_first_of(reserved) != std::string::npos;
    if (quoted)
        argument += '"';
    for (const char c : program) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            argument += '\\';
        argument += c;
        // The doubling happens whether quoted or not, so 50%off becomes 50%%off.
        if (c == '%')
            argument += '%';
    }
    if (quoted)
        argument += '"';
    // ours() compares the stored Exec with this same result, so both sides pass through identical
    // quoting and escaping.
    return escapedString(argument);
}

std::string AutostartEntry::text(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zorvo's Alarm Clock\n"
           "Comment=Starts the clock at login for the alarm that is armed\n"
           "TryExec=" +
           escapedString(program) +
           "\n"
           "Exec=" +
           execValue(program) +
           "\n"
           "Icon=zorvo-alarm-clock\n"
           "Terminal=false\n"
           "X-Zorvo-Written-By=" +
           std::string(WrittenBy) + "\n";
}

bool AutostartEntry::ours(const std::string& bytes) const {
    const std::map<std::string, std::string> keys = mainGroup(bytes);
    const auto value = [&keys](const char* key) {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string() : found->second;
    };
    // An entry written for another program path, or whose Exec was edited, fails the equality and
    // is left to the user.
    return value("X-Zorvo-Written-By") == WrittenBy && value("Exec") == execValue(m_program) &&
           value("Hidden") != "true" && value("X-GNOME-Autostart-enabled") != "false";
}

AutostartEntry::Outcome AutostartEntry::update(bool wanted) {
    m_error.clear();
    struct stat existing = {};
    // lstat rather than stat, so a symbolic link at the place is seen as a link and refused below
    // instead of followed.
    if (::lstat(m_path.c_str(), &existing) != 0) {
        // No entry there; a folder on the way that is not one holds none either.
        if (errno != ENOENT && errno != ENOTDIR) {
            m_error = systemError("cannot look at", m_path, errno);
            return Outcome::Failed;
        }
        if (!wanted)
            return Outcome::Unchanged;
        // Without the program's path there is no Exec to write, so the call fails with a message
        // rather than writing one.
        if (m_program.empty()) {
            m_error = "cannot write " + m_path + ": the program's own path is not known";
            return Outcome::Failed;
        }
        const std::string folder = platform::directoryOf(m_path);
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        if (made) {
            m_error = "cannot create the folder " + folder + ": " + made.message();
            return Outcome::Failed;
        }
        // errno is zeroed so that a failure which sets no code is reported as "unknown error", not
        // an earlier code.
        errno = 0;
        if (!platform::replaceFileAtomically(m_path, text(m_program), nullptr)) {
            m_error = systemError("cannot write", m_path, errno);
            return Outcome::Failed;
        }
        return Outcome::Written;
    }

    if (!S_ISREG(existing.st_mode))
        return Outcome::LeftToTheUser;
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // A read that fails counts as not ours, so an unreadable file is left to the user rather than
    // reported as failed.
    if (!in || !ours(content.str()))
        return Outcome::LeftToTheUser;

    if (wanted) {
        const std::string bytes = text(m_program);
        if (content.str() == bytes)
            return Outcome::Unchanged;
        errno = 0;
        if (!platform::replaceFileAtomically(m_path, bytes, &existing)) {
            m_error = systemError("cannot write", m_path, errno);
            return Outcome::Failed;
        }
        return Outcome::Written;
    }
    // Only an entry that passed ours() reaches this point, so only the clock's own file is
    // unlinked.
    if (::unlink(m_path.c_str()) != 0) {
        m_error = systemError("cannot remove", m_path, errno);
        return Outcome::Failed;
    }
    return Outcome::Removed;
}

} // namespace app
