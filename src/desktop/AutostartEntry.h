#pragma once

#include <string>

namespace app {

// The desktop's autostart entry that starts the clock again at the next login while an alarm waits
// ($XDG_CONFIG_HOME/autostart/zorvo-alarm-clock.desktop). The clock writes it with a key of its own,
// X-Zorvo-Written-By, and only such an entry, still starting this program and not turned off, is the
// clock's to replace or remove. Any other entry at that place is the user's and is never touched: one
// without the key, one whose Exec the user changed, one turned off with Hidden=true (or GNOME's
// X-GNOME-Autostart-enabled=false), or anything but a plain file.
class AutostartEntry {
  public:
    // The entry in this user's autostart folder, starting the running program by its real path. The
    // program chooses its settings file from its own place, so the same program finds the same file.
    static AutostartEntry forThisProgram();

    AutostartEntry(std::string path, std::string program)
        : m_path(std::move(path)), m_program(std::move(program)) {}

    enum class Outcome {
        Written,
        Removed,
        // The clock's own entry was already as wanted, or there was none and none is wanted.
        Unchanged,
        // The entry at the place is the user's.
        LeftToTheUser,
        // The folder or the file could not be changed; error() says why.
        Failed,
    };

    // With `wanted`, makes the entry start the program at the next login (written in one atomic replace);
    // without, removes the entry the clock wrote.
    Outcome update(bool wanted);

    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

    // The entry's bytes for a program, and the program's Exec value, quoted and escaped as desktop entries
    // want it.
    static std::string text(const std::string& program);
    static std::string execValue(const std::string& program);

  private:
    bool ours(const std::string& bytes) const;

    std::string m_path;
    std::string m_program;
    std::string m_error;
};

} // namespace app
