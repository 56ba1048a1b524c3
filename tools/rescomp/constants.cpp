#include "constants.h"

namespace rescomp {

// win32/styles.h word for word; the build makes this file from it, so the
// style names of a script always mean what they mean to the program.
const char kStyleConstants[] =
#include "styles_text.inc"
    ;

const char kOtherConstants[] = R"(
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define TRACKBAR_CLASS "msctls_trackbar32"
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDC_STATIC (-1)
#define RT_BITMAP 2
#define RT_ICON 3
#define RT_DIALOG 5
#define RT_RCDATA 10
#define RT_GROUP_ICON 14
#define RCINVOKED 1
)";

}  // namespace rescomp
