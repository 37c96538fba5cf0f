#include "stationdim/number_text.h"
#include <gtest/gtest.h>
TEST(NumberText, Placeholder) { EXPECT_TRUE(stationdim::is_number_text("1")); }
