// The echo step: its work records and its sub-steps, one line each, in
// the order the listing shows them.
// Echo layer: uses echo, users (the link users), core, formats and platform.
#include "echo/echos.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "core/guard.h"
#include "core/interruption.h"
#include "core/table_file.h"
#include "echo/akas.h"
#include "echo/area_list.h"
#include "echo/area_outputs.h"
#include "echo/origins.h"
#include "echo/passthru.h"
#include "formats/node1_cfg.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"
#include "users/links.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

// Area numbers are 16 bits in AREAS.IDX: the areas of KECHOS.DAT and the
// NETMAIL and BAD areas must fit.
constexpr std::uint64_t kMaxEchoAreas = 65533;

// The buffers read_echos reuses through its steps, allocated in this order.
struct WorkRecords {
    Owned<KAVRIN_AREA> tempkvp;
    Owned<KAVRIN_USER> kvuser;
    Owned<DIRECTORIES_1522> dirs;
    Owned<addconftype> tempac;
    Owned<CVLNDX> userndx;
    Owned<FIDOADR> fidoaddr;
    Owned<KAVRIN_ORIGIN> kvorigin;
};

template <typename T>
bool allocate_work_record(RunContext& ctx, Owned<T>& record, const char* name) {
    record = allocate_zeroed<T>(ctx.memory);
    if (!record) {
        ctx.out.print("Could not allocate memory for %s (%d bytes).\n", name,
                      static_cast<int>(sizeof(T)));
    }
    return record != nullptr;
}

bool allocate_work_records(RunContext& ctx, WorkRecords& work) {
    return allocate_work_record(ctx, work.tempkvp, "tempkvp") &&
           allocate_work_record(ctx, work.kvuser, "kvuser") &&
           allocate_work_record(ctx, work.dirs, "dirs") &&
           allocate_work_record(ctx, work.tempac, "tempac") &&
           allocate_work_record(ctx, work.userndx, "userndx") &&
           allocate_work_record(ctx, work.fidoaddr, "fidoaddr") &&
           allocate_work_record(ctx, work.kvorigin, "kvorigin");
}

// What the area intake leaves for the later steps.
struct Intake {
    OwnershipTable origins{};  // by conference number: the origin line of its area
    std::uint16_t hiconf = 0;  // the highest conference number below 10000
    bool empty = false;        // KECHOS.DAT has no bytes at all
};

void enter_origin(Intake& intake, const KAVRIN_AREA& record) {
    std::uint16_t conference = record.CVL_Conference;
    if (conference >= kConferenceLimit) {
        return;
    }
    if (conference > intake.hiconf) {
        intake.hiconf = conference;
    }
    auto origin = static_cast<std::uint16_t>(static_cast<std::int16_t>(record.OriginIndex));
    intake.origins[conference] = origin == 0 ? 1 : origin;
}

int read_areas(RunContext& ctx, KAVRIN_AREA& tempkvp, AreaListBuilder& builder, Intake& intake) {
    std::string name = ctx.kvpath + "KECHOS.DAT";
    ctx.out.print("Reading %s\n", name.c_str());
    std::unique_ptr<vfs::File> file = open_input(ctx, name);
    if (!file) {
        return 1;
    }
    file->expect_sequential_reads();
    const std::optional<std::uint64_t> length = input_length(ctx, *file, name);
    if (!length) {
        return 1;
    }
    if (*length == 0) {
        intake.empty = true;
        return 0;
    }
    const std::uint64_t count = *length / sizeof(KAVRIN_AREA);
    if (count > kMaxEchoAreas) {
        ctx.out.print("Too many echo areas in %s.\n", name.c_str());
        return 1;
    }
    ctx.out.print("%-60s Conference\n", "Area tag");
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!vfs::read_record(*file, tempkvp)) {
            return input_failed(ctx, *file, name);
        }
        AreaNodes holder = builder.empty_holder();
        if (!builder.allocate_node(holder)) {
            ctx.out.print("\nCould not allocate memory for pEcho.\n");
            return 1;
        }
        enter_origin(intake, tempkvp);
        read_echo_1522(ctx, tempkvp, holder, 0, builder);
    }
    return 0;
}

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

int add_special_area(RunContext& ctx, KAVRIN_AREA& tempkvp, AreaListBuilder& builder,
                     const SpecialArea& special) {
    tempkvp.CVL_Conference = special.conference;
    put_tag(tempkvp.TagLen, tempkvp.Tag, special.tag);
    tempkvp.ConvertHighAscii = 0;
    tempkvp.KeepPrivate = special.keep_private ? 1 : 0;
    tempkvp.OriginIndex = special.origin;
    tempkvp.KV_Area = 0;
    tempkvp.HighMsg = 0;  // no message number of its own: the link users start at 0
    AreaNodes holder = builder.empty_holder();
    if (!builder.allocate_node(holder)) {
        ctx.out.print("Could not allocate memory for pEcho.\n");
        return 1;
    }
    return read_echo_1522(ctx, tempkvp, holder, special.netmail, builder);
}

int add_netmail_and_bad(RunContext& ctx, KAVRIN_AREA& tempkvp, AreaListBuilder& builder) {
    std::string name = ctx.kvpath + "NODE1.CFG";
    std::unique_ptr<vfs::File> node1 = open_input(ctx, name);
    if (!node1) {
        return 1;
    }
    std::optional<std::uint16_t> bad = read_node1_word(*node1, node1::kBadConference);
    std::optional<std::uint16_t> netmail = read_node1_word(*node1, node1::kNetmailConference);
    if (!bad || !netmail) {
        return input_failed(ctx, *node1, name);
    }
    node1.reset();
    const SpecialArea netmail_area{"NETMAIL", *netmail, true, 1, *netmail};
    const SpecialArea bad_area{"BAD", *bad, false, 0, 0};
    if (int status = add_special_area(ctx, tempkvp, builder, netmail_area); status != 0) {
        return status;
    }
    return add_special_area(ctx, tempkvp, builder, bad_area);
}

// The AKA table and the link users go on to the later steps whatever they
// return; a failure of either still ends the run with status 1.
int note_failure(RunContext& ctx, int status, const char* step) {
    if (status != 0 && !stop_requested()) {
        ctx.out.warn(std::string(step) + " failed; the remaining echo steps still run");
    }
    return status;
}

}  // namespace

// The steps in the order the listing shows them. The AKA table and the link
// users do not stop the steps after them; their failure still ends the run
// with status 1 once the passthru table is written.
int read_echos(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        WorkRecords work;
        if (!allocate_work_records(ctx, work)) {
            return 1;
        }
        auto intake = std::make_unique<Intake>();
        AreaListBuilder builder(ctx.area2_list);
        // clang-format off
        if (int s = read_origin_lines(ctx, *work.kvorigin); s != 0) return s;
        work.kvorigin.reset();
        if (int s = read_areas(ctx, *work.tempkvp, builder, *intake); s != 0 || intake->empty) return s;
        if (int s = add_netmail_and_bad(ctx, *work.tempkvp, builder); s != 0) return s;
        if (int s = write_origins(ctx, intake->origins, intake->hiconf); s != 0) return s;
        if (stop_requested()) return 1;
        const int akas = note_failure(ctx, read_aka(ctx), "the AKA table");
        if (stop_requested()) return 1;
        const int links = note_failure(ctx, read_links(ctx), "adding the link users");
        if (stop_requested()) return 1;
        if (int s = write_areas(ctx); s != 0) return s;
        if (stop_requested()) return 1;
        resort(ctx.area2_list);
        if (int s = write_area_index(ctx); s != 0) return s;
        if (stop_requested()) return 1;
        if (int s = set_conference_types(ctx, *work.tempac); s != 0) return s;
        if (stop_requested()) return 1;
        if (int s = write_ptars(ctx); s != 0) return s;
        // clang-format on
        ctx.area2_list.release();
        return akas != 0 || links != 0 ? 1 : 0;
    });
}

}  // namespace kvtocvl
