// The names a resource script may use without including the Windows headers.
#pragma once

namespace rescomp {

// Object-like #defines, as preprocessor text: the window, dialog and control
// styles of the Win32 stand-in's own header, then the command IDs, resource
// types and class names that scripts name.
extern const char kStyleConstants[];
extern const char kOtherConstants[];

}  // namespace rescomp
