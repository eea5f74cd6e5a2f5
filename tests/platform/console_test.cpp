// Tests of the console: a listing that cannot be written asks the run to
// stop and is told once on standard error.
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
