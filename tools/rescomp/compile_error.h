// A resource script's errors: each one stops the compilation with a message
// that names the place (file:line) it was found at.
#pragma once

#include <string>

namespace rescomp {

struct CompileError {
    std::string message;
};

[[noreturn]] inline void Fail(const std::string& where, const std::string& what)
{
    throw CompileError{where.empty() ? what : where + ": error: " + what};
}

}  // namespace rescomp
