// The names a resource script may use without including the Windows headers.
#pragma once

namespace rescomp {

// Object-like #defines, as preprocessor text: the window, dialog and control
// style names, command IDs, resource types and class names that scripts use.
extern const char kBuiltins[];

}  // namespace rescomp
