// The resource compiler's preprocessor: #define (object-like), #undef,
// #include "file" / <file>, #ifdef/#ifndef/#if/#elif/#else/#endif, #pragma
// (ignored), // and /* */ comments. The result is the script's tokens with
// every macro expanded.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "token.h"

namespace rescomp {

struct Preprocessed {
    std::vector<Token> tokens;           // ends with a Tok::End token
    std::set<std::string> dependencies;  // every file read, absolute
};

// Include files are looked up beside the including file, then in searchDirs.
Preprocessed Preprocess(const std::string& script, const std::vector<std::string>& searchDirs);

}  // namespace rescomp
