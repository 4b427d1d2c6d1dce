#pragma once

#include <cstdio>
#include <cstdlib>

// A rule every input must keep. A broken rule ends the run with the file and line of the check, so that
// libFuzzer saves the input and the replay names what failed.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
