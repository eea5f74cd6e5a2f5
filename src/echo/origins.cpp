// The origin lines: KORIGIN.DAT to ORIGINS.DAT, each line with its
// conference list.
// Echo layer: uses echo, core, formats and platform.
#include "echo/origins.h"

#include "core/table_file.h"
#include "formats/conference_text.h"
#include "formats/mailer_records.h"
#include "formats/text_fields.h"
#include "vfs/record_io.h"

namespace kvtocvl {

// Carries the mailer's origin lines through memory into the output table, in two steps that share
// the slots of ctx.pOrigin_1522 and their count, ctx.total_origin. The first step fills the slots
// from fixed-size records read in sequence; a failed read or allocation ends it with 1. The second
// joins each slot with the conference table that read_echo_areas built, so it needs both earlier
// reads done.
int read_origin_lines(RunContext& ctx) {
    KAVRIN_ORIGIN& kvorigin = *ctx.echo.kvorigin;
    const std::string& name = ctx.file_names[FileId::korigin_dat];
    ctx.out.print("Reading %s \n", name.c_str());
    std::unique_ptr<vfs::File> file = open_input(ctx, name);
    if (!file) {
        return 1;
    }
    for (std::size_t slot = 0; slot < kOriginCount; ++slot) {
        if (Status read = vfs::read_record(*file, kvorigin); !read) {
            return input_failed(ctx, read.failure(), name);
        }
        Owned<ORIGIN_1522> origin = allocate_zeroed<ORIGIN_1522>(ctx.memory);
        if (!origin) {
            ctx.out.print("Could not allocate memory for pOrigin\n");
            return 1;
        }
        set_field(origin->Origin, mailer_view(kvorigin.OriginLen, kvorigin.Origin));
        ctx.pOrigin_1522[slot] = std::move(origin);
        // Counted only once the slot is filled, since write_origins dereferences every slot below
        // the count.
        ++ctx.total_origin;
    }
    ctx.echo.kvorigin.reset();  // its work is done
    return 0;
}

int write_origins(RunContext& ctx) {
    const OwnershipTable& origins = *ctx.echo.origins;
    const std::uint16_t hiconf = ctx.echo.hiconf;
    ctx.out.print("\nWorking on conferences. %d\n", static_cast<int>(hiconf));
    const ConferenceTexts texts(origins, hiconf);
    for (std::size_t slot = 0; slot < ctx.total_origin; ++slot) {
        // Origin numbers start at 1: slot 0 takes the conferences entered as 1, including those
        // whose OriginIndex was 0, which enter_origin stores as 1.
        texts.conference_text(static_cast<std::uint16_t>(slot + 1),
                              ctx.pOrigin_1522[slot]->Conferences);
    }
    const std::string& name = ctx.file_names[FileId::origins_dat];
    std::unique_ptr<vfs::File> file = create_table(ctx, name, "Could not open %s.\n");
    if (!file) {
        return 1;
    }
    ctx.out.print("Writing origin lines to %s.\n", name.c_str());
    write_version(ctx, *file);
    for (std::size_t slot = 0; slot < ctx.total_origin; ++slot) {
        const ORIGIN_1522& origin = *ctx.pOrigin_1522[slot];
        // An origin without conferences gets no record, so later ones move up: if slot 1 is empty,
        // slot 2 follows slot 0 directly.
        if (origin.Conferences[0] != '\0') {
            ctx.out.print("Origin line:\n  %s\nConferences:\n  %s\n", origin.Origin,
                          origin.Conferences);
            (void)vfs::write_record(*file, origin);  // finish_table() tells a failure
        }
    }
    if (int status = finish_table(ctx, *file, name); status != 0) {
        return status;
    }
    release_origins(ctx);
    return 0;
}

}  // namespace kvtocvl
