// Preloaded into the program runs of the tests that compare pictures between
// runs: the calendar clock stands at one moment, so that the show's random
// generator, seeded from it at load, deals the same shots every run.
#include <ctime>

extern "C" time_t time(time_t* out)
{
    const time_t moment = 1700000000;  // any fixed second
    if (out)
        *out = moment;
    return moment;
}
