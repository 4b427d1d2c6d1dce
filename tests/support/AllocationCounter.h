#pragma once

#include <cstddef>

namespace testing_support {

// Counts the memory that operator new hands out in this test program, so that a test can bound what a
// piece of work needs at its peak. Only the programs that link AllocationCounter.cpp count.
struct AllocationCounter {
    // Starts a new measurement: the peak is counted from the memory in use now.
    static void reset();
    // The most memory in use at once since reset(), above what was in use at reset().
    static std::size_t peakBytes();
};

} // namespace testing_support
