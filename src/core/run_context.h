// RunContext: what one run shares across its steps: the host, the board's
// paths, the version word, the area list, the origin table and what the echo
// steps hand on to each other.
// Core layer: uses core, formats and platform.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/area_index.h"
#include "core/link_digest.h"
#include "core/memory.h"
#include "core/record_list.h"
#include "formats/board_records.h"
#include "formats/conference_text.h"
#include "formats/file_registry.h"
#include "formats/mailer_records.h"
#include "platform/console.h"
#include "vfs/file_system.h"

namespace kvtocvl {

constexpr std::size_t kOriginCount = 35;
// The appends the link users gather for each user file before they hand
// them on in one write.
inline constexpr std::size_t kUserAppendBlockBytes = std::size_t{256} << 10;

// What a run changed, for the closing summary: each counter is bumped where
// the listing reports the event.
struct RunReport {
    struct Table {
        std::string name;
        std::uint64_t bytes = 0;  // the whole file, version word included
    };
    std::vector<Table> tables_written;
    std::uint64_t conference_types_set = 0;
    std::uint64_t users_added = 0;
    std::uint64_t users_refused_duplicate = 0;
    std::uint64_t users_refused_name_too_long = 0;
    std::uint64_t users_refused_file_full = 0;
    // The step whose failure ended the run ("the AKA table"), or the first
    // one whose failure was carried to the end; empty while none failed.
    std::string failed_step;
    bool failure_carried = false;
};

// What the echo steps hand on to each other besides the area list and the
// origin table, from the work records to the passthru table.
struct EchoState {
    // The work records of the echo step that are still used: the intake leaves
    // the last area it read in tempkvp, and the NETMAIL and BAD areas are built
    // over it; tempac holds a .ADD record for the conference types;
    // kvorigin an origin line until they are read.
    Owned<KAVRIN_AREA> tempkvp;
    Owned<addconftype> tempac;
    Owned<KAVRIN_ORIGIN> kvorigin;

    // From the intake: by conference number, the origin line of its area.
    std::unique_ptr<OwnershipTable> origins;
    std::uint16_t hiconf = 0;  // the highest conference number below 10000 read
    // KECHOS.DAT has no bytes at all: the steps that hang on the areas (from
    // the NETMAIL and BAD areas on) do not run, and the run ends with 0.
    bool no_areas = false;

    // The area list by mailer area number for the steps that look areas up
    // in tag order (the AKA table and the link users), built once by
    // area_index(); the re-sort drops it.
    std::optional<AreaIndex> areas_by_number;

    // The links as the first whole pass over KECHOASN.DAT read them (the AKA
    // table's, or else the link users' own), for the link users' names and
    // plan and for the passthru table; none when no pass got through.
    std::optional<LinkDigest> link_digest;
    // The most links a digest is made for (a larger file is read again by
    // every step that needs it); the tests lower it to take that way.
    std::uint64_t most_links_digested = kMostLinksDigested;
    // The most bytes of the digest's details for the link users (without
    // them they read the links they add again); the tests lower it too.
    std::uint64_t most_link_detail_bytes = kMostLinkDetailBytes;
    // The bytes of appends the link users gather for each user file before
    // they hand them on in one write (0: each append goes on at once); the
    // tests lower it too.
    std::size_t user_append_block_bytes = kUserAppendBlockBytes;
};

// What crosses the steps of one run: the host, the board's paths found at
// start, the version word, the area list, the origin table and the echo
// steps' state. A list that one converter fills is that converter's own and
// is freed by its scope.
struct RunContext {
    RunContext(vfs::FileSystem& file_system, platform::Console& console, Memory& memory_source);
    ~RunContext() = default;
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    vfs::FileSystem& fs;
    // The tool's own bookkeeping files (the user files' journal, and cutting
    // the user files back after a run cut short) go here: the file system
    // below a backup layer, so that a backup holds only the board's files as
    // this run found them once repaired. `fs` unless a run sets it.
    vfs::FileSystem* own_fs;
    platform::Console& out;
    Memory& memory;

    std::string kvpath;        // the mailer's directory, upper case, ending in '\'
    std::string user_path;     // the users file
    std::string cvlndx_path;   // the users file's directory, ending in a separator
    std::string cnames_path;   // the conference file, without extension
    std::string userinf_path;  // the users information file
    std::string fcvl_path;     // the FidoNet module's directory, as stored
    std::string fidocvl_path;  // fcvl_path + "CVLFIDO.CFG"
    std::int16_t version = 0;  // the first word of CVLFIDO.CFG
    // Every file's DOS name, composed from the paths above once they are read.
    FileNames file_names;

    // The echo areas, from their intake to the passthru table: the AKA
    // table, the link users and the passthru step read it meanwhile.
    AreaList area2_list;

    std::array<Owned<ORIGIN_1522>, kOriginCount> pOrigin_1522;
    std::size_t total_origin = 0;  // slots filled, from slot 0

    EchoState echo;

    RunReport report;
};

// Releases the area list, the filled origin slots from the last down and the
// echo steps' state; what a step that stopped early left behind goes with
// them.
void cleanup(RunContext& ctx);

// The index of the area list in its order now, built at the first call;
// whoever reorders or changes the list resets ctx.echo.areas_by_number.
const AreaIndex& area_index(RunContext& ctx);

// Releases the origin slots and sets total_origin to 0.
void release_origins(RunContext& ctx);

}  // namespace kvtocvl
