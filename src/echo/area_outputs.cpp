// The area files: AREAS.DAT, AREAS.IDX and conference type 5 in the
// conference file's .ADD companion.
// Echo layer: uses echo, users (the link users), core, formats and platform.
#include "echo/area_outputs.h"

#include "core/spinner.h"
#include "core/table_file.h"
#include "echo/area_list.h"

namespace kvtocvl {

namespace {

constexpr std::int8_t kFidoConference = 5;

}  // namespace

int write_areas(RunContext& ctx) {
    std::string name = ctx.fcvl_path + "AREAS.DAT";
    std::unique_ptr<platform::File> file = create_table(ctx, name, "Could not open %s.\n");
    if (!file) {
        return 1;
    }
    ctx.out.print("Writing areas to %s. ", name.c_str());
    write_version(ctx, *file);
    std::size_t step = 0;
    for (const area2& node : ctx.area2_list) {
        spin(ctx.out, step++);
        if (!is_passthru(node)) {
            platform::write_record(*file, node.area);
        }
    }
    if (int status = finish_table(ctx, *file, name); status != 0) {
        return status;
    }
    ctx.out.print(" \nResorting... \n");
    return 0;
}

int write_area_index(RunContext& ctx) {
    std::string name = ctx.fcvl_path + "AREAS.IDX";
    std::unique_ptr<platform::File> file = create_table(ctx, name, "Could not open %s.\n");
    if (!file) {
        return 1;
    }
    ctx.out.print("Writing to %s.\n", name.c_str());
    write_version(ctx, *file);
    for (const area2& node : ctx.area2_list) {
        if (!is_passthru(node)) {
            platform::write_record(*file, node.area.CVL_Conference);
            platform::write_record(*file, ule16(node.index));
        }
    }
    return finish_table(ctx, *file, name);
}

int set_conference_types(RunContext& ctx, addconftype& tempac) {
    std::string name = ctx.cnames_path + ".ADD";
    std::unique_ptr<platform::File> file = open_input(ctx, name, platform::OpenMode::update);
    if (!file) {
        return 1;
    }
    ctx.out.print("Setting CONFERENCE TYPE to 5 for FIDO Conference: ");
    const std::uint64_t length = file->length().value_or(0);
    for (const area2& node : ctx.area2_list) {
        if (is_passthru(node)) {
            continue;
        }
        unsigned conference = node.area.CVL_Conference;
        ctx.out.print("%05u\b\b\b\b\b", conference);
        std::uint64_t position = std::uint64_t{conference} * sizeof(addconftype);
        if (position + sizeof(addconftype) > length) {
            ctx.out.warn("conference " + std::to_string(conference) + " has no record in " + name +
                         ": its type is left unchanged");
            continue;
        }
        (void)file->seek(position);
        (void)platform::read_record(*file, tempac);
        tempac.ConfType = kFidoConference;
        (void)file->seek(position);
        platform::write_record(*file, tempac);
        ++ctx.report.conference_types_set;
    }
    if (!file->finish()) {
        ctx.out.print("Could not write %s.\n", name.c_str());
        return 1;
    }
    ctx.out.print(" \n");
    return 0;
}

}  // namespace kvtocvl
