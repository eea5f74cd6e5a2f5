// The area files: AREAS.DAT, AREAS.IDX and conference type 5 in the
// conference file's .ADD companion.
// Echo layer: uses echo, core, formats and platform.
#include "echo/area_outputs.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/spinner.h"
#include "core/table_file.h"
#include "echo/area_list.h"
#include "formats/board_records.h"

namespace kvtocvl {

namespace {

constexpr std::int8_t kFidoConference = 5;

// The re-sort's entries of the conference areas, in conference order: all
// but the passthru areas, which stand at the end.
std::span<const AREA_INDEX_ENTRY> conference_entries(const AreaList& list) {
    const std::vector<AREA_INDEX_ENTRY>& order = list.by_conference();
    auto passthru = std::partition_point(
        order.begin(), order.end(),
        [](const AREA_INDEX_ENTRY& entry) { return entry.CVL_Conference != kPassthruConference; });
    return {order.data(), static_cast<std::size_t>(passthru - order.begin())};
}

}  // namespace

int write_areas(RunContext& ctx) {
    const std::string& name = ctx.file_names[FileId::areas_dat];
    std::unique_ptr<vfs::File> file = create_table(ctx, name, "Could not open %s.\n");
    if (!file) {
        return 1;
    }
    ctx.out.print("Writing areas to %s. ", name.c_str());
    write_version(ctx, *file);
    WriteBatch batch(*file);
    std::size_t step = 0;
    for (const area2& node : ctx.area2_list) {
        spin(ctx.out, step++);
        if (!is_passthru(node)) {
            batch.add(node.area);
        }
    }
    batch.flush();
    if (int status = finish_table(ctx, *file, name); status != 0) {
        return status;
    }
    ctx.out.print(" \nResorting... \n");
    return 0;
}

int resort_areas(RunContext& ctx) {
    ctx.echo.areas_by_number.reset();  // it finds the first area in tag order
    resort(ctx.area2_list);
    return 0;
}

int write_area_index(RunContext& ctx) {
    const std::string& name = ctx.file_names[FileId::areas_idx];
    std::unique_ptr<vfs::File> file = create_table(ctx, name, "Could not open %s.\n");
    if (!file) {
        return 1;
    }
    ctx.out.print("Writing to %s.\n", name.c_str());
    write_version(ctx, *file);
    // The entries lie back to back as the file holds them, the passthru
    // areas' at the end.
    const std::span<const AREA_INDEX_ENTRY> entries = conference_entries(ctx.area2_list);
    if (!entries.empty()) {
        (void)file->write(entries.data(), entries.size_bytes());  // finish() tells a failure
    }
    return finish_table(ctx, *file, name);
}

namespace {

// Records of the .ADD file read and written back together: a change lies in
// a block with the changes near it, so the file is passed once in file order.
constexpr std::uint64_t kRecordsPerBlock = 256;

using Conferences = std::vector<std::uint64_t>;

// "%05u\b\b\b\b\b" put together without a format, for every area; the
// areas of a conference come one after another, and share its line.
class ConferenceLines {
  public:
    explicit ConferenceLines(platform::Console& out) : out_(out) {}

    void list(unsigned conference) {  // 16 bits: five digits
        if (conference != conference_) {
            conference_ = conference;
            unsigned rest = conference;
            for (std::size_t digit = 5; digit-- > 0;) {
                line_[digit] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
        }
        out_.write(std::string_view(line_, sizeof line_));
    }

  private:
    platform::Console& out_;
    unsigned conference_ = ~0u;
    char line_[10] = {0, 0, 0, 0, 0, '\b', '\b', '\b', '\b', '\b'};
};

// Announces every conference area in conference order and returns the
// conference numbers whose records lie wholly in the file, ascending, each
// once.
Conferences conferences_to_mark(RunContext& ctx, const std::string& name, std::uint64_t length) {
    ConferenceLines lines(ctx.out);
    Conferences conferences;
    for (const AREA_INDEX_ENTRY& entry : conference_entries(ctx.area2_list)) {
        const unsigned conference = entry.CVL_Conference;
        lines.list(conference);
        const std::uint64_t position = std::uint64_t{conference} * sizeof(addconftype);
        if (position + sizeof(addconftype) > length) {
            ctx.out.warn("conference " + std::to_string(conference) + " has no record in " + name +
                         ": its type is left unchanged");
            continue;
        }
        if (conferences.empty() || conferences.back() != conference) {
            conferences.push_back(conference);  // in conference order: ascending
        }
    }
    return conferences;
}

// The end of the block that starts at `begin`: the conferences whose records
// lie within kRecordsPerBlock records of the first.
Conferences::const_iterator block_end(Conferences::const_iterator begin,
                                      Conferences::const_iterator end) {
    auto stop = begin;
    while (stop != end && *stop - *begin < kRecordsPerBlock) {
        ++stop;
    }
    return stop;
}

enum class BlockOutcome { ready, cut_short };

// Reads the records from the first conference of [begin, stop) to the last,
// sets their types through `tempac` and seeks back to where they were read,
// ready to be written there; the failure of a seek or read. The block is
// ready only when all of it was read and the seek back succeeded.
Result<BlockOutcome> mark_block(vfs::File& file, Conferences::const_iterator begin,
                                Conferences::const_iterator stop, std::vector<unsigned char>& block,
                                addconftype& tempac) {
    const std::uint64_t first = *begin;
    const std::uint64_t count = *(stop - 1) - first + 1;
    const std::uint64_t offset = first * sizeof(addconftype);
    block.resize(count * sizeof(addconftype));
    if (Status sought = file.seek(offset); !sought) {
        return sought.failure();
    }
    Result<std::size_t> got = file.read(block.data(), block.size());
    if (!got) {
        return got.failure();
    }
    if (*got != block.size()) {
        return BlockOutcome::cut_short;
    }
    for (auto conference = begin; conference != stop; ++conference) {
        unsigned char* record = block.data() + (*conference - first) * sizeof(addconftype);
        std::memcpy(&tempac, record, sizeof tempac);
        tempac.ConfType = kFidoConference;
        std::memcpy(record, &tempac, sizeof tempac);
    }
    if (Status sought = file.seek(offset); !sought) {
        return sought.failure();
    }
    return BlockOutcome::ready;
}

}  // namespace

int set_conference_types(RunContext& ctx) {
    addconftype& tempac = *ctx.echo.tempac;
    const std::string& name = ctx.file_names[FileId::conference_types];
    std::unique_ptr<vfs::File> file = open_input(ctx, name, vfs::OpenMode::update);
    if (!file) {
        return 1;
    }
    Result<std::uint64_t> length = input_length(ctx, *file, name);
    if (!length) {
        return 1;
    }
    ctx.out.print("Setting CONFERENCE TYPE to 5 for FIDO Conference: ");
    const Conferences conferences = conferences_to_mark(ctx, name, *length);
    std::vector<unsigned char> block;
    for (auto next = conferences.cbegin(); next != conferences.cend();) {
        auto stop = block_end(next, conferences.cend());
        Result<BlockOutcome> marked = mark_block(*file, next, stop, block, tempac);
        if (!marked) {
            return input_failed(ctx, marked.failure(), name);
        }
        if (*marked == BlockOutcome::cut_short) {
            ctx.out.warn("the record of conference " + std::to_string(*next) + " in " + name +
                         " could not be read: no more conference types are set");
            ctx.out.print("Could not write %s.\n", name.c_str());
            return 1;
        }
        if (Status written = file->write(block.data(), block.size()); !written) {
            return write_failed(ctx, name, written.failure());
        }
        ctx.report.conference_types_set += static_cast<std::uint64_t>(stop - next);
        next = stop;
    }
    if (Status finished = file->finish(); !finished) {
        return write_failed(ctx, name, finished.failure());
    }
    ctx.out.print(" \n");
    return 0;
}

}  // namespace kvtocvl
