// Tests of a link user's registration at the edges of its bitmaps: the last
// conference of the user record, the first and last of the extended flags,
// and the conferences that register nothing.
// May use users and the layers below it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/area_index.h"
#include "core/memory.h"
#include "core/record_list.h"
#include "formats/mailer_records.h"
#include "formats/mbf.h"
#include "formats/user_records.h"
#include "users/registration.h"

namespace kvtocvl {
namespace {

struct Registered {
    USERDAT user{};
    std::vector<u8> flags;
    std::vector<std::uint32_t> highlmr;
};

// A link carrying mailer areas 1 to 6, whose conferences are 39, 40, 47,
// 48, 0 and passthru; area n has high message number 100 + n.
Registered register_on(std::uint16_t NumOfConf) {
    Memory memory;
    AreaList areas(memory);
    const std::uint16_t conferences[] = {39, 40, 47, 48, 0, 65535};
    for (std::uint16_t n = 1; n <= 6; ++n) {
        area2* node = areas.append();
        node->KV_Area = n;
        node->LMR = 100u + n;
        node->area.CVL_Conference = conferences[n - 1];
    }
    const std::vector<std::uint16_t> carried = {1, 2, 3, 4, 5, 6};
    const InfoLayout layout = layout_for(NumOfConf);
    ExtendedRegistration extended(memory);
    EXPECT_TRUE(build_extended_registration(layout, extended));
    Registered result;
    register_link(carried, AreaIndex(areas), layout.NumAreas, result.user, extended);
    result.flags = extended.flags;
    result.highlmr.assign(extended.highlmr.get(), extended.highlmr.get() + layout.NumOfConf);
    return result;
}

TEST(RegistrationTest, ConferencesAtTheBoundsOfTheBitmaps) {
    // Conferences 0 to 47: 39 is the last bit of the user record's five
    // bytes, 40 and 47 the first and last of the one extended byte; 48 lies
    // past NumAreas and registers nothing, nor do 0 and a passthru area.
    Registered r = register_on(8);
    const u8 base[5] = {0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::memcmp(r.user.Regflags, base, 5), 0);
    EXPECT_EQ(std::memcmp(r.user.UserSelFlags, base, 5), 0);
    bsreal lmr{};
    doubletobsreal(lmr, 101);
    EXPECT_EQ(std::memcmp(&r.user.LMR[39], &lmr, sizeof lmr), 0);
    for (int conference = 0; conference < 39; ++conference) {
        const bsreal zero{};
        EXPECT_EQ(std::memcmp(&r.user.LMR[conference], &zero, sizeof zero), 0) << conference;
    }
    EXPECT_EQ(r.flags, (std::vector<u8>{0x81}));
    EXPECT_EQ(r.highlmr, (std::vector<std::uint32_t>{102, 0, 0, 0, 0, 0, 0, 103}));

    // One conference fewer: 47 is past NumAreas now.
    Registered fewer = register_on(7);
    EXPECT_EQ(fewer.flags, (std::vector<u8>{0x01}));
    EXPECT_EQ(fewer.highlmr, (std::vector<std::uint32_t>{102, 0, 0, 0, 0, 0, 0}));

    // No extended conference at all: only conference 39 registers.
    Registered none = register_on(0);
    EXPECT_TRUE(none.flags.empty());
    EXPECT_EQ(std::memcmp(none.user.Regflags, base, 5), 0);
}

}  // namespace
}  // namespace kvtocvl
