// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

// Board user files and link records for the tests of the link users and the
// passthru table, and a file system that fails a chosen open or write.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run.h"
#include "builders/board.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "formats/user_records.h"
#include "support/board.h"
#include "support/echo_fixtures.h"
#include "vfs/host_file_system.h"

namespace kvtocvl::testing {

using builders::index_entry;

inline apptype descriptor(const std::string& name, std::uint16_t size_of_rec = 0,
                          std::uint16_t size_of_conf_rec = 0) {
    return builders::descriptor(name, size_of_rec, size_of_conf_rec, "KEY");
}

// The header and descriptors of a users information file, then `users`
// records of the given size (their content does not matter here).
inline Bytes info_file(std::uint16_t NumOfConf, const std::vector<apptype>& apps,
                       std::size_t users = 0, std::size_t record_size = 0) {
    hdrtype header = builders::info_header(NumOfConf, apps);
    header.SizeOfRec = 999;  // not consulted
    return builders::info_file(header, apps, Bytes(users * record_size, 0x5A));
}

// What one users-information record takes, as the board lays it out: the
// flag blocks and extended last-message-read numbers, then each application.
inline std::uint64_t conference_part_size(const InfoLayout& layout) {
    return 2ull * layout.ConfByteLen + 3ull * layout.ExtConfLen + 4ull * layout.NumOfConf;
}

inline std::uint64_t application_size(Application application, const InfoLayout& layout) {
    switch (application) {
        case Application::address:
            return 160;
        case Application::alias:
            return 25;
        case Application::notes:
            return 300;
        case Application::qwknet:
            return 30 + std::uint64_t{layout.NumAreas};
        case Application::verify:
            return 25;
        case Application::password:
            return 42;
        case Application::stats:
            return 30;
        case Application::account:
            return 137;
        case Application::other:
            break;
    }
    return 0;
}

inline std::uint64_t info_record_size(const InfoLayout& layout) {
    std::uint64_t size = 33 + conference_part_size(layout);
    for (const ApplicationSlot& slot : layout.slots) {
        size += slot.psa != 0 ? slot.psa : application_size(slot.application, layout);
    }
    return size;
}

struct Link {
    Link(FIDOADR link_address, std::vector<unsigned> carried = {},
         std::string session_password = "", std::string areafix_password = "",
         std::string packet_password = "")
        : address(link_address),
          areas(std::move(carried)),
          session(std::move(session_password)),
          areafix(std::move(areafix_password)),
          packet(std::move(packet_password)) {}

    FIDOADR address;
    std::vector<unsigned> areas;  // mailer area numbers it carries
    std::string session;
    std::string areafix;
    std::string packet;
};

inline KAVRIN_USER link_record(const Link& link) {
    builders::LinkRecord record;
    record.address = link.address;
    record.areas = link.areas;
    record.session = link.session;
    record.areafix = link.areafix;
    record.packet = link.packet;
    record.sysop = "Some Sysop";
    return builders::link_record(record);
}

inline void write_links(const Board& board, const std::vector<Link>& links) {
    std::vector<KAVRIN_USER> records;
    for (const Link& link : links) {
        records.push_back(link_record(link));
    }
    board.write_records("KAVRIN/KECHOASN.DAT", records);
}

inline void add_area(RunContext& ctx, const std::string& tag, std::uint16_t conference,
                     std::uint16_t kv_area, std::uint32_t lmr = 0) {
    area2* node = ctx.area2_list.append();
    node->area.CVL_Conference = conference;
    set_text(node->area.Area_Name, tag);
    node->KV_Area = kv_area;
    node->LMR = lmr;
}

}  // namespace kvtocvl::testing
