// The nodelists: NODE1.CFG and KPNODE.DAT to NODELIST.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#include "tables/nodelist.h"

#include <memory>
#include <string>
#include <string_view>

#include "core/guard.h"
#include "core/listing.h"
#include "core/table_file.h"
#include "formats/mailer_records.h"
#include "formats/node1_cfg.h"
#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

// Applies only to the two names read from NODE1.CFG; the names from KPNODE.DAT take their length
// from their own record.
constexpr std::size_t kBaseNameLimit = 8;
// The directory has no field of its own: its length byte counts as it stands.
constexpr std::size_t kDirectoryLimit = 255;

using NodelistList = TableWriter<NODELIST_1521>;

// Shared by the main and the private nodelists, so both give the same record and the same listing
// line. The line is built from what put_field returns, not from the arguments. A status of 1 is
// handed up through the callers and ends the step.
int add_nodelist(RunContext& ctx, NodelistList& nodelists, std::string_view basename,
                 std::string_view diffname) {
    NODELIST_1521* nodelist = nodelists.append();
    if (nodelist == nullptr) {
        ctx.out.print("Could not allocate memory for pNodelist. Aborting.\n");
        return 1;
    }
    // "%-69s %s\n" with the two names.
    ListingLine(ctx.out)
        .padded(put_field(nodelist->basename, basename), 69)
        .text(" ")
        .text(put_field(nodelist->diffname, diffname))
        .text("\n")
        .print();
    return 0;
}

// The main nodelist: NODE1.CFG's directory joined directly to its base name.
int add_main_nodelist(RunContext& ctx, NodelistList& nodelists) {
    const std::string& name = ctx.file_names[FileId::node1_cfg];
    std::string basename;
    // Both strings live outside the block because the block's end closes NODE1.CFG, before the
    // record is added.
    std::string diffname;
    {
        std::unique_ptr<vfs::File> node1 = open_input(ctx, name);
        if (!node1) {
            return 1;
        }
        // The width of 69 matches the rows that add_nodelist prints, which keeps the second column
        // aligned.
        ctx.out.print("%-69s Nodediff\n", "Nodelist Name");
        Result<std::string> base = read_node1_string(*node1, node1::kNodelistName, kBaseNameLimit);
        if (!base) {
            return input_failed(ctx, base.failure(), name);
        }
        Result<std::string> diff = read_node1_string(*node1, node1::kNodediffName, kBaseNameLimit);
        if (!diff) {
            return input_failed(ctx, diff.failure(), name);
        }
        Result<std::string> directory =
            read_node1_string(*node1, node1::kNodelistDirectory, kDirectoryLimit);
        if (!directory) {
            return input_failed(ctx, directory.failure(), name);
        }
        diffname = *diff;
        // No separator is put in: "C:\NL\" and "NODES" give "C:\NL\NODES", while "C:\NL" would
        // give "C:\NLNODES".
        basename = *directory + *base;
    }
    return add_nodelist(ctx, nodelists, basename, diffname);
}

// One record serves as the buffer for the whole walk, so each entry's names must go into the table
// before the body returns.
int read_private_nodelists(RunContext& ctx, vfs::File& input, const std::string& name,
                           NodelistList& nodelists) {
    KAVRIN_PRIVATE_NL record{};
    return read_each(ctx, input, name, record, [&](std::uint64_t) {
        return add_nodelist(ctx, nodelists, mailer_view(record.NodeLNameLen, record.NodeLName),
                            mailer_view(record.NodediffNameLen, record.NodediffName));
    });
}

}  // namespace

int read_nodelist(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        NodelistList nodelists(ctx, ctx.file_names[FileId::nodelist_dat]);
        // Runs first so that the main nodelist is the table's first entry, ahead of the private
        // ones.
        if (int status = add_main_nodelist(ctx, nodelists); status != 0) {
            return status;
        }
        const std::string& input_name = ctx.file_names[FileId::kpnode_dat];
        SizedInput input = open_sized_input(ctx, input_name);
        if (!input.file) {
            return 1;
        }
        // This return comes before finish, so the main entry added above is listed but not
        // written, and the status is still 0.
        if (input.length == 0) {
            return 0;  // the table is not written
        }
        if (int status = read_private_nodelists(ctx, *input.file, input_name, nodelists);
            status != 0) {
            return status;
        }
        // The input is closed before finish writes the table.
        input.file.reset();
        return nodelists.finish("Could not open %s.\n", "Writing nodelists to %s.\n");
    });
}

}  // namespace kvtocvl
