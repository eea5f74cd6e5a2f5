// Tests of the progress spinner.
// May use core and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include "core/spinner.h"
#include "platform/console.h"

namespace kvtocvl {
namespace {

TEST(SpinnerTest, TurnsInOneColumn) {
    platform::Console console;
    for (std::size_t n = 0; n < 6; ++n) {
        spin(console, n);
    }
    EXPECT_EQ(console.output(), "|\b/\b-\b\\\b|\b/\b");
}

}  // namespace
}  // namespace kvtocvl
