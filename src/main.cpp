// Entry point. The application core is still being built; until it lands the
// program says so instead of pretending to run.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "kestrune: the application core is not built yet; nothing to run.\n");
    return 1;
}
