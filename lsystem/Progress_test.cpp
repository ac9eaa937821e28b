#include "lsystem/Progress.h"

#include <gtest/gtest.h>

namespace sprout {
namespace {

TEST(ProgressTest, TheShareIsInWholePercentsAndFullOnlyAtTheEnd) {
  struct Case {
    std::uint64_t done;
    double total;
    const char* shown;
  };
  const Case cases[] = {
      {0, 100, " (0 %)"},       {37, 100, " (37 %)"}, {999, 1000, " (99 %)"},
      {1000, 1000, " (100 %)"}, {1, 3e20, " (0 %)"},  {1000000, 3e6, " (33 %)"},
      {1200, 1000, " (100 %)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressShare(c.done, c.total), c.shown)
        << c.done << " of " << c.total;
  }
}

}  // namespace
}  // namespace sprout
