// The per-archive passwords the loaders pass with every request. They only
// matter for encrypted entries, and the program's archives are not
// encrypted, so any value works; these are the loaders' settings.
#pragma once

constexpr const char kSmallArchivePassword[] = "kestrune9";  // archive 452, nine characters
constexpr const char kMainArchivePassword[] = "k2";          // archive 453, two characters
