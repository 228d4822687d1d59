#pragma once

#include <cstdio>
#include <cstdlib>

// A property of the code under fuzzing that does not hold: report it the way libFuzzer
// reports a crash, so the input is kept as a reproducer.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
