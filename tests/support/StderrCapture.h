#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace testing_support {

// Sends standard error to a file for the life of the capture and lets a test read what came so far, so
// that it can poll for a line that the event loop will print.
class StderrCapture {
  public:
    StderrCapture() {
        char name[] = "/tmp/zorvo-stderr.XXXXXX";
        const int file = mkstemp(name);
        m_path = name;
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        unlink(m_path.c_str());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::fflush(stderr);
        std::ifstream in(m_path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::string m_path;
    int m_saved = -1;
};

} // namespace testing_support
