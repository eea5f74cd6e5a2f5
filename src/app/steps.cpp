// The step table and its loop: the table converters, then the echo
// step's rows with the link users among them, one row a step.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/steps.h"

#include <algorithm>

#include "core/guard.h"
#include "core/interruption.h"
#include "echo/akas.h"
#include "echo/area_outputs.h"
#include "echo/echos.h"
#include "echo/origins.h"
#include "echo/passthru.h"
#include "platform/signals.h"
#include "tables/magic.h"
#include "tables/nodelist.h"
#include "tables/paths.h"
#include "tables/phones.h"
#include "users/links.h"

namespace kvtocvl {

namespace {

// An empty KECHOS.DAT ends the echo step right after its intake.
bool no_echo_areas(const RunContext& ctx) {
    return ctx.echo.no_areas;
}

std::string link_users_added(const RunContext& ctx) {
    const std::uint64_t added = ctx.report.users_added;
    return std::to_string(added) + (added == 1 ? " link user" : " link users") + " added";
}

// The echo step runs from its work records to the passthru table: the area
// list is built by the intake and the NETMAIL and BAD areas, read in tag
// order by the AKA table, the link users and AREAS.DAT, put in conference
// order by the re-sort and read so by the rest.
constexpr Step kSteps[] = {
    {.name = "the phone number translations",
     .run = read_phones,
     .reads = {FileId::ktrans_dat},
     .writes = {FileId::phonex_dat}},
    {.name = "the file-request paths",
     .run = read_paths,
     .reads = {FileId::krpath_dat, FileId::conference_records, FileId::download_paths},
     .writes = {FileId::freqpath_dat}},
    {.name = "the magic names",
     .run = read_magic,
     .reads = {FileId::kmagic_dat},
     .writes = {FileId::magicnam_dat}},
    {.name = "the nodelists",
     .run = read_nodelist,
     .reads = {FileId::node1_cfg, FileId::kpnode_dat},
     .writes = {FileId::nodelist_dat}},
    {.name = "the echo work records", .run = allocate_work_records},
    {.name = "the origin lines",
     .run = read_origin_lines,
     .reads = {FileId::korigin_dat},
     .takes = "the work record kvorigin; fills the origin table"},
    {.name = "the echo areas",
     .run = read_echo_areas,
     .reads = {FileId::kechos_dat},
     .takes = "the work record tempkvp; fills the area list, the origins by conference and "
              "hiconf, or notes that KECHOS.DAT is empty"},
    {.name = "the NETMAIL and BAD areas",
     .run = add_netmail_and_bad,
     .reads = {FileId::node1_cfg},
     .takes = "the area list; tempkvp as the echo areas left it",
     .skipped = no_echo_areas},
    {.name = "the origin conference lists",
     .run = write_origins,
     .writes = {FileId::origins_dat},
     .takes = "the origin table; the origins by conference and hiconf of the echo areas",
     .skipped = no_echo_areas},
    {.name = "the AKA table",
     .run = read_aka,
     .on_failure = OnFailure::carried,
     .reads = {FileId::node1_cfg, FileId::kalias_dat, FileId::kechoasn_dat},
     .writes = {FileId::akas_dat},
     .takes = "the area list in tag order",
     .skipped = no_echo_areas},
    {.name = "adding the link users",
     .run = read_links,
     .on_failure = OnFailure::carried,
     .reads = {FileId::users, FileId::users_info, FileId::kechoasn_dat, FileId::cvlndx_z},
     .writes = {FileId::users_info, FileId::users, FileId::cvlndx_z, FileId::journal},
     .takes = "the area list in tag order",
     .skipped = no_echo_areas,
     .progress = link_users_added},
    {.name = "the area table",
     .run = write_areas,
     .writes = {FileId::areas_dat},
     .takes = "the area list in tag order",
     .skipped = no_echo_areas},
    {.name = "the re-sort by conference",
     .run = resort_areas,
     .takes = "the area list in tag order; leaves it numbered, in conference order",
     .skipped = no_echo_areas},
    {.name = "the area index",
     .run = write_area_index,
     .writes = {FileId::areas_idx},
     .takes = "the area list, numbered, in conference order",
     .skipped = no_echo_areas},
    {.name = "the conference types",
     .run = set_conference_types,
     .writes = {FileId::conference_types},
     .takes = "the area list in conference order; the work record tempac",
     .skipped = no_echo_areas},
    {.name = "the passthru table",
     .run = write_ptars,
     .reads = {FileId::cvlfido_cfg, FileId::cvlndx_z},
     .writes = {FileId::ptars_dat},
     .takes = "the area list in conference order; the \"~FIDO~\" users of CVLNDX.Z, so also the "
              "link users that adding the link users appended to it; which passthru areas each "
              "link carries, from the links' digest (KECHOASN.DAT is read again only without one)",
     .skipped = no_echo_areas},
};

bool is_skipped(const Step& row, const RunContext& ctx) {
    return row.skipped != nullptr && row.skipped(ctx);
}

// One line on standard error when a signal stopped the run: where, and what
// a re-run does. `where` is "before/in/after <the step's name>".
void report_stop(RunContext& ctx, const std::string& where, bool finished) {
    if (platform::stopped_by_listing()) {
        return;  // the console's line about the listing told it
    }
    std::string signal = platform::stop_signal_name(platform::stop_signal());
    if (finished) {
        ctx.out.warn(signal + " came " + where + ", the last step; the conversion is complete");
        return;
    }
    ctx.out.warn("stopped by " + signal + " " + where +
                 "; what was finished before is kept, and running kvtocvl again completes the "
                 "conversion");
}

// The end of a run stopped during rows[at], which returned `status`. A stop
// that came during the last row to run, once it had finished, leaves the
// conversion complete, unless a failure was carried to the end.
int stop_after(RunContext& ctx, std::span<const Step> rows, std::size_t at, int status,
               bool carried_failure) {
    const Step& row = rows[at];
    const bool last = std::none_of(rows.begin() + static_cast<std::ptrdiff_t>(at) + 1, rows.end(),
                                   [&](const Step& later) { return !is_skipped(later, ctx); });
    if (status == 0 && last && !carried_failure) {
        report_stop(ctx, "after " + std::string(row.name), true);
        return 0;
    }
    std::string where = (status == 0 ? "after " : "in ") + std::string(row.name);
    if (status != 0 && row.progress != nullptr) {
        where += " (" + row.progress(ctx) + ")";
    }
    report_stop(ctx, where, false);
    return 1;
}

int run_rows(RunContext& ctx, std::span<const Step> rows) {
    if (rows.empty()) {
        return 0;
    }
    // Each row replaces its tables whole or not at all, and the link users
    // are added whole links at a time, so a stop is taken between the rows
    // (and, inside a row, where it leaves no table half written).
    if (stop_requested()) {
        report_stop(ctx, "before " + std::string(rows.front().name), false);
        return 1;
    }
    bool carried_failure = false;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const Step& row = rows[at];
        if (is_skipped(row, ctx)) {
            continue;
        }
        const std::size_t refusals = ctx.memory.refusals();
        const std::size_t warnings = ctx.out.warnings();
        const int status = guarded(ctx, [&] { return row.run(ctx); });
        // The converters tell a refused allocation in the listing alone, in
        // the words they always had; standard error says it too.
        if (status != 0 && ctx.memory.refusals() != refusals && ctx.out.warnings() == warnings) {
            ctx.out.warn("out of memory in " + std::string(row.name));
        }
        if (stop_requested()) {
            return stop_after(ctx, rows, at, status, carried_failure);
        }
        if (status == 0) {
            continue;
        }
        if (row.on_failure == OnFailure::ends_run) {
            ctx.report.failed_step = row.name;
            return status;
        }
        // Both rows whose failures are carried belong to the echo step, and
        // the warning says so as it always has.
        ctx.out.warn(std::string(row.name) + " failed; the remaining echo steps still run");
        if (!carried_failure) {
            ctx.report.failed_step = row.name;
            ctx.report.failure_carried = true;
        }
        carried_failure = true;
    }
    return carried_failure ? 1 : 0;
}

}  // namespace

std::span<const Step> steps() {
    return kSteps;
}

std::span<const Step> steps_from(std::string_view name) {
    const auto* first = std::find_if(std::begin(kSteps), std::end(kSteps),
                                     [&](const Step& row) { return row.name == name; });
    return {first, std::end(kSteps)};
}

int run_steps(RunContext& ctx, std::span<const Step> rows) {
    const int status = run_rows(ctx, rows);
    cleanup(ctx);
    return status;
}

}  // namespace kvtocvl
