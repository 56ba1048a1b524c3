// What a fuzz target's invariants fail with: an abort, which libFuzzer and
// the seed replay both report as a finding.
#pragma once
#include <cstdlib>

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}
