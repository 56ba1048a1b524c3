#include <gtest/gtest.h>
TEST(X11Program, Pending) { GTEST_SKIP() << "pending"; }
