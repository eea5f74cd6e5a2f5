// RunContext: what one run shares across its steps: the host, the board's
// paths, the version word, the lists and the origin table.
// Core layer: uses core, formats and platform.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/memory.h"
#include "core/area_index.h"
#include "core/record_list.h"
#include "formats/board_records.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace kvtocvl {

constexpr std::size_t kOriginCount = 35;

// Everything one run shares: the host, the board's paths found at start, the
// version word and the record lists. Each converter reads it and fills its
// own list; cleanup() releases whatever a converter that stopped early left.
struct RunContext {
    RunContext(platform::FileSystem& file_system, platform::Console& console,
               Memory& memory_source);
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    platform::FileSystem& fs;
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

    RecordList<TRANSLATE_1521> phone_list;
    RecordList<FREQ_PATH_1522> freq2_list;
    RecordList<FREQ_MAGIC_1522> magic2_list;
    RecordList<THIS_ADDRESS_1522> aka2_list;
    RecordList<NODELIST_1521> nodelist_list;
    RecordList<area2> area2_list;
    RecordList<FIDOADR> fidoaddress_list;
    RecordList<std::uint32_t> highlmr_list;

    std::array<Owned<ORIGIN_1522>, kOriginCount> pOrigin_1522;
    std::size_t total_origin = 0;  // slots filled, from slot 0
};

// Releases every list, in a fixed order, and the filled origin slots from the
// last down; safe to call more than once.
void cleanup(RunContext& ctx);

// Releases the origin slots and sets total_origin to 0.
void release_origins(RunContext& ctx);

}  // namespace kvtocvl
