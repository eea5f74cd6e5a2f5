// Tests of the ASCII case helpers that DOS names and passwords go through:
// only a to z change case, at the edges of the letters and beyond ASCII.
// May use platform.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii.h"

namespace kvtocvl::platform {
namespace {

TEST(AsciiTest, UpperCaseChangesOnlyAToZ) {
    struct Case {
        char in;
        char out;
    };
    for (const Case& c : {Case{'a', 'A'}, Case{'m', 'M'}, Case{'z', 'Z'}, Case{'A', 'A'},
                          Case{'Z', 'Z'}, Case{'`', '`'}, Case{'{', '{'}, Case{'@', '@'},
                          Case{'[', '['}, Case{'0', '0'}, Case{'~', '~'}, Case{'\0', '\0'},
                          Case{'\xE4', '\xE4'}, Case{'\xC4', '\xC4'}, Case{'\xFA', '\xFA'}}) {
        EXPECT_EQ(ascii_upper(c.in), c.out) << static_cast<int>(c.in);
    }
    std::string name = "c:\\kavrin\\Node1.cfg`{\xE4z";
    to_ascii_upper(name);
    EXPECT_EQ(name, "C:\\KAVRIN\\NODE1.CFG`{\xE4Z");  // the last byte too
    char buffer[] = {'a', 'b', 'z'};
    to_ascii_upper(buffer, 2);
    EXPECT_EQ(std::string(buffer, 3), "ABz");  // only the bytes given
}

TEST(AsciiTest, NamesEqualIgnoringOnlyTheCaseOfAToZ) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : {
             Case{"", "", true}, Case{"KECHOS.DAT", "kechos.dat", true}, Case{"Az", "aZ", true},
             Case{"a", "", false},
             Case{"AREAS.DAT", "AREAS.DA", false},  // a prefix is not the name
             Case{"AREAS.DA", "AREAS.DAT", false},
             Case{"@", "`", false},          // the bytes before A and a
             Case{"[", "{", false},          // and after Z and z
             Case{"\xE4", "\xC4", false},    // no case beyond ASCII
             Case{"USERS", "USERT", false},  // the last byte counts
             Case{"XSERS", "USERS", false},  // and the first
         }) {
        EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equal_ignoring_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(AsciiTest, LettersAreAToZInEitherCase) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        EXPECT_EQ(is_ascii_letter(c), letter) << byte;
    }
}

}  // namespace
}  // namespace kvtocvl::platform
