// The echo step's first rows: its work records, the echo areas of
// KECHOS.DAT into the area list, and the NETMAIL and BAD areas.
// Echo layer: uses echo, core, formats and platform.
#include "echo/echos.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "core/interruption.h"
#include "core/record_blocks.h"
#include "core/table_file.h"
#include "echo/area_list.h"
#include "formats/node1_cfg.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

// Area numbers are 16 bits in AREAS.IDX: the areas of KECHOS.DAT and the
// NETMAIL and BAD areas must fit.
constexpr std::uint64_t kMaxEchoAreas = 65533;

// The DOS tool took seven work records at the start of the echo step, in
// the order below. Three are still used, and stay in ctx.echo: tempkvp
// (the intake, the NETMAIL and BAD areas), tempac (the conference types) and
// kvorigin (the origin lines). The other four were the passthru step's
// (kvuser, dirs, userndx, fidoaddr); that step now reads into records of its
// own. They are still taken, in their places, only because a run that runs
// out of memory there lists their names and sizes, and they are given back
// at once.
template <typename T>
bool allocate_work_record(RunContext& ctx, Owned<T>& record, const char* name) {
    record = allocate_zeroed<T>(ctx.memory);
    if (!record) {
        ctx.out.print("Could not allocate memory for %s (%d bytes).\n", name,
                      static_cast<int>(sizeof(T)));
    }
    return record != nullptr;
}

template <typename T>
bool take_unused_work_record(RunContext& ctx, const char* name) {
    Owned<T> record;
    return allocate_work_record(ctx, record, name);
}

void enter_origin(EchoState& echo, const KAVRIN_AREA& record) {
    std::uint16_t conference = record.CVL_Conference;
    if (conference >= kConferenceLimit) {
        return;
    }
    if (conference > echo.hiconf) {
        echo.hiconf = conference;
    }
    auto origin = static_cast<std::uint16_t>(static_cast<std::int16_t>(record.OriginIndex));
    (*echo.origins)[conference] = origin == 0 ? 1 : origin;
}

}  // namespace

int allocate_work_records(RunContext& ctx) {
    EchoState& echo = ctx.echo;
    bool taken = allocate_work_record(ctx, echo.tempkvp, "tempkvp") &&
                 take_unused_work_record<KAVRIN_USER>(ctx, "kvuser") &&
                 take_unused_work_record<DIRECTORIES_1522>(ctx, "dirs") &&
                 allocate_work_record(ctx, echo.tempac, "tempac") &&
                 take_unused_work_record<CVLNDX>(ctx, "userndx") &&
                 take_unused_work_record<FIDOADR>(ctx, "fidoaddr") &&
                 allocate_work_record(ctx, echo.kvorigin, "kvorigin");
    return taken ? 0 : 1;
}

// Each area is taken where its block holds it; the last one is left in
// tempkvp.
int read_echo_areas(RunContext& ctx) {
    KAVRIN_AREA& tempkvp = *ctx.echo.tempkvp;
    EchoState& echo = ctx.echo;
    echo.origins = std::make_unique<OwnershipTable>();
    echo.hiconf = 0;
    const std::string& name = ctx.file_names[FileId::kechos_dat];
    ctx.out.print("Reading %s\n", name.c_str());
    std::unique_ptr<vfs::File> file = open_input(ctx, name);
    if (!file) {
        return 1;
    }
    file->expect_sequential_reads();
    const Result<std::uint64_t> length = input_length(ctx, *file, name);
    if (!length) {
        return 1;
    }
    if (*length == 0) {
        echo.no_areas = true;
        return 0;
    }
    const std::uint64_t count = *length / sizeof(KAVRIN_AREA);
    if (count > kMaxEchoAreas) {
        ctx.out.print("Too many echo areas in %s.\n", name.c_str());
        return 1;
    }
    ctx.out.print("%-60s Conference\n", "Area tag");
    // The areas, NETMAIL and BAD, and the node read before it is stored.
    ctx.area2_list.reserve(static_cast<std::size_t>(count) + 3);
    RecordBlocks<KAVRIN_AREA> records(*file, count);
    const KAVRIN_AREA* last = nullptr;  // in the block, until the next read
    for (std::uint64_t i = 0; i < count; ++i) {
        if (stop_requested()) {
            return 1;  // nothing is written before the intake is whole
        }
        Result<const KAVRIN_AREA*> record = records.at(i);
        if (!record) {
            return input_failed(ctx, record.failure(), name);
        }
        last = *record;
        area2* node = ctx.area2_list.new_node();
        if (node == nullptr) {
            ctx.out.print("\nCould not allocate memory for pEcho.\n");
            return 1;
        }
        enter_origin(echo, *last);
        read_echo_1522(ctx, *last, *node, 0);
    }
    if (last != nullptr) {
        tempkvp = *last;  // the NETMAIL and BAD areas start from the last one
    }
    return 0;
}

namespace {

// Writes a tag over the record's tag; the bytes after it stay as they were.
template <std::size_t N>
void put_tag(u8& length, char (&field)[N], std::string_view tag) {
    std::memcpy(field, tag.data(), tag.size());
    length = static_cast<u8>(tag.size());
}

// The NETMAIL and BAD areas of NODE1.CFG, which KECHOS.DAT does not hold.
struct SpecialArea {
    const char* tag;
    std::uint16_t conference;
    bool keep_private;
    std::int8_t origin;
    std::uint16_t netmail;  // non-zero allows attaches
};

int add_special_area(RunContext& ctx, KAVRIN_AREA& tempkvp, const SpecialArea& special) {
    tempkvp.CVL_Conference = special.conference;
    put_tag(tempkvp.TagLen, tempkvp.Tag, special.tag);
    tempkvp.ConvertHighAscii = 0;
    tempkvp.KeepPrivate = special.keep_private ? 1 : 0;
    tempkvp.OriginIndex = special.origin;
    tempkvp.KV_Area = 0;
    tempkvp.HighMsg = 0;  // no message number of its own: the link users start at 0
    area2* node = ctx.area2_list.new_node();
    if (node == nullptr) {
        ctx.out.print("Could not allocate memory for pEcho.\n");
        return 1;
    }
    return read_echo_1522(ctx, tempkvp, *node, special.netmail);
}

}  // namespace

int add_netmail_and_bad(RunContext& ctx) {
    const std::string& name = ctx.file_names[FileId::node1_cfg];
    std::unique_ptr<vfs::File> node1 = open_input(ctx, name);
    if (!node1) {
        return 1;
    }
    Result<std::uint16_t> bad = read_node1_word(*node1, node1::kBadConference);
    if (!bad) {
        return input_failed(ctx, bad.failure(), name);
    }
    Result<std::uint16_t> netmail = read_node1_word(*node1, node1::kNetmailConference);
    if (!netmail) {
        return input_failed(ctx, netmail.failure(), name);
    }
    node1.reset();
    const SpecialArea netmail_area{"NETMAIL", *netmail, true, 1, *netmail};
    const SpecialArea bad_area{"BAD", *bad, false, 0, 0};
    KAVRIN_AREA& tempkvp = *ctx.echo.tempkvp;
    if (int status = add_special_area(ctx, tempkvp, netmail_area); status != 0) {
        return status;
    }
    return add_special_area(ctx, tempkvp, bad_area);
}

}  // namespace kvtocvl
