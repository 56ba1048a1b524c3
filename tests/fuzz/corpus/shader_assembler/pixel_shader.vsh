ps.1.1
#include "x"
#define
