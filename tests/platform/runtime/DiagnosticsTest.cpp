#include "platform/runtime/Diagnostics.h"
#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::diagnose;
using testing_support::StderrCapture;

// The sound thread and the main thread may both say something at once; each line must still read whole,
// with the program's name in front, and none may be lost. Long lines show a line written in pieces.
TEST(Diagnostics, LinesFromThreadsAtOnceStayWhole) {
    constexpr int Threads = 4;
    constexpr int LinesEach = 200;
    const auto lineOf = [](int thread, int line) {
        return "thread " + std::to_string(thread) + " line " + std::to_string(line) + " " +
               std::string(2000 + line, static_cast<char>('a' + thread));
    };
    StderrCapture errors;
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < Threads; ++thread)
            threads.emplace_back([&, thread] {
                for (int line = 0; line < LinesEach; ++line)
                    diagnose(lineOf(thread, line));
            });
    }
    std::map<std::string, int> expected;
    for (int thread = 0; thread < Threads; ++thread)
        for (int line = 0; line < LinesEach; ++line)
            ++expected["zorvo-alarm-clock: " + lineOf(thread, line)];
    std::map<std::string, int> seen;
    std::istringstream text(errors.text());
    for (std::string line; std::getline(text, line);)
        ++seen[line];
    EXPECT_TRUE(seen == expected) << seen.size() << " distinct lines of " << expected.size();
}

} // namespace
