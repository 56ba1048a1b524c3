// Text helpers of the resource compiler: names compare in upper case, and
// script strings become the UTF-16 that resources store.
#pragma once

#include <cstdint>
#include <string>

namespace rescomp {

std::string Upper(std::string s);

// Script text is UTF-8; a byte that is not part of valid UTF-8 is taken as
// Latin-1, so older scripts in a Western code page still come out right.
std::u16string ToUtf16(const std::string& s);

}  // namespace rescomp
