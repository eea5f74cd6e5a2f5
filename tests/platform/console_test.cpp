// Tests of the console: control bytes escaped on standard error only, and a
// listing that cannot be written asks the run to stop and is told once.
// May use platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/signals.h"

namespace kvtocvl {
namespace {

// Everything written to `file` so far.
std::string text_of(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

// Standard error shows every control byte of a line as \xNN, so that a name
// from a board's file or the command line cannot recolour the terminal or
// split the line; UTF-8 host paths stay as they are, and the listing on
// standard output stays byte for byte.
TEST(ConsoleTest, WarningsShowControlBytesEscaped) {
    platform::Console console;
    console.warn("restored C:\\\x1b[31mAREAS.DAT at /srv/B\xc3\xbcro\r\nkvtocvl: forged\x7f\t");
    EXPECT_EQ(console.errors(),
              "kvtocvl: restored C:\\\\x1b[31mAREAS.DAT at /srv/B\xc3\xbcro\\x0d\\x0akvtocvl: "
              "forged\\x7f\\x09\n");
    EXPECT_EQ(platform::printable(std::string("a\0b", 3)), "a\\x00b");
    console.print("Area \x1b[31m\r%s\b\n", "\x01");
    EXPECT_EQ(console.output(), "Area \x1b[31m\r\x01\b\n");
}

TEST(ConsoleTest, ListingThatCannotBeWrittenAsksTheRunToStop) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::FILE* out = std::fopen("/dev/full", "w");
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out != nullptr && err != nullptr);
    {
        platform::Console console(out, err);
        console.set_listing_loss_consequence("; the run stops");
        console.print("%s\n", std::string(70000, 'x').c_str());  // past what it holds back
        EXPECT_TRUE(platform::listing_lost());
        EXPECT_TRUE(platform::stopped_by_listing());
        EXPECT_EQ(platform::stop_signal(), 0) << "no signal: the run ends with status 1";
        console.print("more\n");
        EXPECT_FALSE(console.finish());
    }
    platform::forget_stop_signal();
    EXPECT_FALSE(platform::listing_lost());
    EXPECT_EQ(text_of(err),
              "kvtocvl: could not write the listing to standard output: No space left on device; "
              "the run stops\n")
        << "told once";
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace kvtocvl
