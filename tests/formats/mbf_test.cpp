// Tests of the board's single real (doubletobsreal).
// May use formats and the layers below it, and tests/support.
#include "formats/mbf.h"

#include <gtest/gtest.h>

namespace kvtocvl {
namespace {

// The last byte is the exponent, 0x80 for 0.5 and one more for each doubling; the top bit of the
// third byte is the sign. 123456789 is 0x75BCD15, whose lowest three bits are dropped: the first
// byte is 0xA2, where rounding would give 0xA3.
TEST(DoubleToBsrealTest, TruncatesToTheBoardsSingleReal) {
    struct Case {
        double input;
        bsreal bytes;
    };
    for (const Case& c : std::vector<Case>{
             {0, {0x00, 0x00, 0x00, 0x00}},
             {0.5, {0x00, 0x00, 0x00, 0x80}},
             {1, {0x00, 0x00, 0x00, 0x81}},
             {2, {0x00, 0x00, 0x00, 0x82}},
             {3, {0x00, 0x00, 0x40, 0x82}},
             {10, {0x00, 0x00, 0x20, 0x84}},
             {100, {0x00, 0x00, 0x48, 0x87}},
             {-1, {0x00, 0x00, 0x80, 0x81}},
             {65535, {0x00, 0xFF, 0x7F, 0x90}},
             {16777215, {0xFF, 0xFF, 0x7F, 0x98}},
             {16777217, {0x00, 0x00, 0x00, 0x99}},
             {123456789, {0xA2, 0x79, 0x6B, 0x9B}},
             {4294967295.0, {0xFF, 0xFF, 0x7F, 0xA0}},
         }) {
        // The filler makes a byte that the conversion leaves unwritten show up, above all for
        // input 0.
        bsreal result = {0xEE, 0xEE, 0xEE, 0xEE};
        doubletobsreal(result, c.input);
        EXPECT_EQ(result, c.bytes) << c.input;
    }
}

}  // namespace
}  // namespace kvtocvl
