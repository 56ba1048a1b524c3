// The C runtime pieces: Microsoft's rand sequence and _strtime.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

namespace {

TEST(Crt, RandFollowsMicrosoftsGenerator)
{
    srand(1);
    for (int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(rand(), expected);

    // Another seed, against the generator written out; std:: calls reach it too.
    std::srand(20061215u);
    uint32_t state = 20061215u;
    for (int i = 0; i < 1000; ++i) {
        state = state * 214013u + 2531011u;
        ASSERT_EQ(std::rand(), int((state >> 16) & 0x7FFF)) << i;
    }
    EXPECT_EQ(RAND_MAX, 0x7FFF);
}

TEST(Crt, StrtimeWritesHoursMinutesSeconds)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(_strtime(buffer), buffer);
    ASSERT_EQ(buffer[8], '\0');
    EXPECT_EQ(buffer[9], '#');  // nine bytes, no more
    const std::string text(buffer);
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    for (int i : {0, 1, 3, 4, 6, 7})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
    EXPECT_LT(std::stoi(text.substr(0, 2)), 24);
    EXPECT_LT(std::stoi(text.substr(3, 2)), 60);
}

}  // namespace
