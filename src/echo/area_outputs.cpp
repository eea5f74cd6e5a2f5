#include "echo/area_outputs.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// Records of the .ADD file read and written back together: a change lies in
// a block with the changes near it, so the file is passed once in file order.
constexpr std::uint64_t kRecordsPerBlock = 256;

// Announces every conference area in list order and returns the conference
// numbers whose records lie wholly in the file, ascending, each once.
std::vector<std::uint64_t> conferences_to_mark(RunContext& ctx, const std::string& name,
                                               std::uint64_t length) {
    std::vector<std::uint64_t> conferences;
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
        conferences.push_back(conference);
    }
    std::sort(conferences.begin(), conferences.end());
    conferences.erase(std::unique(conferences.begin(), conferences.end()), conferences.end());
    return conferences;
}

// Reads the records from `first` up to the record of the last conference of
// [begin, end) that lies in the same block, sets their types through `tempac`
// and writes them back where they were read. Returns the first conference
// left, or nullopt when the records could not be read whole.
std::optional<std::vector<std::uint64_t>::const_iterator> mark_block(
    platform::File& file, std::vector<std::uint64_t>::const_iterator begin,
    std::vector<std::uint64_t>::const_iterator end, std::vector<unsigned char>& block,
    addconftype& tempac) {
    const std::uint64_t first = *begin;
    auto stop = begin;
    while (stop != end && *stop - first < kRecordsPerBlock) {
        ++stop;
    }
    const std::uint64_t count = *(stop - 1) - first + 1;
    const std::uint64_t offset = first * sizeof(addconftype);
    block.resize(count * sizeof(addconftype));
    file.seek(offset);
    if (file.read(block.data(), block.size()) != block.size()) {
        return std::nullopt;
    }
    for (auto conference = begin; conference != stop; ++conference) {
        unsigned char* record = block.data() + (*conference - first) * sizeof(addconftype);
        std::memcpy(&tempac, record, sizeof tempac);
        tempac.ConfType = kFidoConference;
        std::memcpy(record, &tempac, sizeof tempac);
    }
    file.seek(offset);
    file.write(block.data(), block.size());
    return stop;
}

}  // namespace

int set_conference_types(RunContext& ctx, addconftype& tempac) {
    std::string name = ctx.cnames_path + ".ADD";
    std::unique_ptr<platform::File> file = open_input(ctx, name, platform::OpenMode::update);
    if (!file) {
        return 1;
    }
    ctx.out.print("Setting CONFERENCE TYPE to 5 for FIDO Conference: ");
    const std::vector<std::uint64_t> conferences = conferences_to_mark(ctx, name, file->length());
    std::vector<unsigned char> block;
    for (auto next = conferences.cbegin(); next != conferences.cend();) {
        std::optional<std::vector<std::uint64_t>::const_iterator> rest =
            mark_block(*file, next, conferences.cend(), block, tempac);
        if (!rest) {
            ctx.out.warn("the record of conference " + std::to_string(*next) + " in " + name +
                         " could not be read: no more conference types are set");
            ctx.out.print("Could not write %s.\n", name.c_str());
            return 1;
        }
        next = *rest;
    }
    if (!file->finish()) {
        ctx.out.print("Could not write %s.\n", name.c_str());
        return 1;
    }
    ctx.out.print(" \n");
    return 0;
}

}  // namespace kvtocvl
