// The tokens a resource script is read as, after preprocessing.
#pragma once

#include <cstdint>
#include <string>

namespace rescomp {

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, punctuation, or the decoded string
    int64_t value = 0;
    bool isLong = false;  // number written with an L suffix
    std::string where;    // file:line
};

}  // namespace rescomp
