// The passthru table: PTARS.DAT from the "~FIDO~" users of the name
// index and the passthru areas of the area list.
// Echo layer: uses echo, core, formats and platform.
#include "echo/passthru.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/address_table.h"
#include "core/guard.h"
#include "core/interruption.h"
#include "core/link_digest.h"
#include "core/spinner.h"
#include "core/table_file.h"
#include "formats/fidoadr.h"
#include "formats/mailer_records.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

using vfs::File;
using vfs::OpenMode;

constexpr std::size_t kFidoPrefixLength = kFidoNamePrefix.size();
constexpr std::uint8_t kFull = 7;                // the link carries the area
constexpr std::uint8_t kActive = 4;              // it does not
constexpr std::uint64_t kMostFidoUsers = 65535;  // the count is a word

// The addresses of the "~FIDO~" users, in index order.
using AddressList = RecordList<FIDOADR>;

// The passthrough directory of the FidoNet module; empty when CVLFIDO.CFG
// cannot be read.
bool read_passthrough_directory(RunContext& ctx, std::string& passthrough) {
    Result<std::unique_ptr<File>> opened = ctx.fs.open(ctx.fidocvl_path, OpenMode::read);
    if (!opened) {
        ctx.out.warn("cannot open " + ctx.fidocvl_path + "; PTARS.DAT not written");
        ctx.out.warn(opened.reason());
        return false;
    }
    std::unique_ptr<File> config = *std::move(opened);
    Result<ule16> version = vfs::read_record<ule16>(*config);
    Result<DIRECTORIES_1522> dirs =
        version ? vfs::read_record<DIRECTORIES_1522>(*config) : version.failure();
    if (!dirs) {
        warn_read_failure(ctx, dirs.failure(), ctx.fidocvl_path);
        ctx.out.warn("PTARS.DAT not written");
        return false;
    }
    passthrough = field_text(dirs->passthrough);
    return true;
}

// The passthru areas in list order. They stand at the end of the re-sort's
// order (65535 is the greatest conference number), in list order: found
// from its end, without a pass over the list.
std::vector<const area2*> passthru_areas(const AreaList& list) {
    std::vector<const area2*> areas;
    const std::vector<area2>& nodes = list.nodes();
    const std::vector<AREA_INDEX_ENTRY>& order = list.by_conference();
    for (auto entry = order.rbegin();
         entry != order.rend() && entry->CVL_Conference == kPassthruConference; ++entry) {
        areas.push_back(&nodes[entry->index - 1u]);
    }
    std::reverse(areas.begin(), areas.end());
    return areas;
}

// For every distinct address of the "~FIDO~" users, whether some link of
// KECHOASN.DAT with that address carries a passthru area. Only the links of
// those addresses are looked at, and of them only the area bits wanted; no
// link is held. The marks of a pass cover as many areas as fit in
// kMarkBytes, so that a board with very many users and passthru areas reads
// the links file once for each such group of areas rather than holding all.
class Carriers {
  public:
    static constexpr std::size_t kMarkBytes = std::size_t{4} << 20;

    explicit Carriers(const AddressList& addresses) : slot_of_key_(addresses.size()) {
        for (const FIDOADR& address : addresses) {
            auto [slot, added] =
                slot_of_key_.try_emplace(address_key(address), static_cast<std::uint32_t>(slots_));
            slots_ += added ? 1 : 0;
            slot_of_address_.push_back(slot);
        }
    }

    std::size_t areas_per_pass() const {
        return std::max<std::size_t>(1, kMarkBytes / std::max<std::size_t>(1, slots_));
    }

    enum class Pass { marked, stopped };

    // Reads the `records` link records of `links` (from its start: a pass
    // after the first goes back to it) and marks which addresses carry each
    // of the `count` areas from `first` on; the failure of a seek or read.
    Result<Pass> mark(File& links, std::uint64_t records, const std::vector<const area2*>& areas,
                      std::size_t first, std::size_t count) {
        width_ = count;
        marks_.assign(slots_ * count, 0);
        if (first != 0) {
            if (Status sought = links.seek(0); !sought) {
                return sought.failure();
            }
        }
        KAVRIN_USER link{};
        for (std::uint64_t i = 0; i < records; ++i) {
            if (stop_requested()) {
                return Pass::stopped;
            }
            if (Status read = vfs::read_record(links, link); !read) {
                return read.failure();
            }
            const std::uint32_t* slot = slot_of_key_.find(address_key(link));
            if (slot == nullptr) {
                continue;
            }
            std::uint8_t* row = marks_.data() + std::size_t{*slot} * count;
            for (std::size_t k = 0; k < count; ++k) {
                if (is_connected(link, areas[first + k]->KV_Area)) {
                    row[k] = 1;
                }
            }
        }
        return Pass::marked;
    }

    // The same from the links' digest, which has the marks of every passthru
    // area of the list (see digest_has_marks()).
    void mark(const LinkDigest& digest, const std::vector<const area2*>& areas, std::size_t first,
              std::size_t count) {
        width_ = count;
        marks_.assign(slots_ * count, 0);
        std::vector<std::optional<std::size_t>> columns;
        for (std::size_t k = 0; k < count; ++k) {
            columns.push_back(digest.passthru_column(areas[first + k]->KV_Area));
        }
        for (std::size_t i = 0; i < digest.addresses.size(); ++i) {
            const std::uint32_t* slot = slot_of_key_.find(digest.addresses[i]);
            if (slot == nullptr) {
                continue;
            }
            const std::uint8_t* carried = digest.marks_of(i);
            std::uint8_t* row = marks_.data() + std::size_t{*slot} * count;
            for (std::size_t k = 0; k < count; ++k) {
                if (columns[k] && carried[*columns[k]] != 0) {
                    row[k] = 1;
                }
            }
        }
    }

    // Whether the address at `position` of the address list carries the
    // area at `k` of the last pass.
    bool carries(std::size_t position, std::size_t k) const {
        return marks_[slot_of_address_[position] * width_ + k] != 0;
    }

  private:
    AddressTable slot_of_key_;
    std::vector<std::size_t> slot_of_address_;  // in the order of the address list
    std::size_t slots_ = 0;
    std::size_t width_ = 0;
    std::vector<std::uint8_t> marks_;  // by slot, then by area of the pass
};

// The count and the address block, from the "~FIDO~" names of the index.
int write_addresses(RunContext& ctx, AddressList& addresses, File& ptars,
                    const std::string& ptars_name, File& index, const std::string& index_name) {
    Result<std::uint64_t> records = vfs::record_count<CVLNDX>(index);
    if (!records) {
        warn_read_failure(ctx, records.failure(), index_name);
        ctx.out.warn("PTARS.DAT not written");
        return 1;
    }
    std::uint64_t count = 0;
    (void)vfs::write_record(ptars, ule16(0));  // the count, once known; finish() tells a failure
    CVLNDX userndx{};
    for (std::uint64_t k = 0; k < *records; ++k) {
        if (stop_requested()) {
            return 1;  // PTARS.DAT is not put in place
        }
        spin(ctx.out, k);
        if (Status read = vfs::read_record(index, userndx); !read) {
            warn_read_failure(ctx, read.failure(), index_name);
            ctx.out.warn("PTARS.DAT not written");
            return 1;
        }
        if (std::memcmp(userndx.Name, kFidoNamePrefix.data(), kFidoPrefixLength) != 0) {
            continue;
        }
        if (++count > kMostFidoUsers) {
            ctx.out.print("Too many FidoNet users in %s.\n", index_name.c_str());
            return 1;
        }
        FIDOADR fidoaddr = fidoadr_split(
            field_text(userndx.Name + kFidoPrefixLength, kUserNameLength - kFidoPrefixLength));
        (void)vfs::write_record(ptars, fidoaddr);
        FIDOADR* node = addresses.append();
        if (node == nullptr) {
            ctx.out.warn("out of memory for the passthru addresses; PTARS.DAT not written");
            return 1;
        }
        *node = fidoaddr;
    }
    // A failed seek would put the count or the areas at the wrong place.
    Status placed = ptars.seek(0);
    if (placed) {
        placed = vfs::write_record(ptars, ule16(static_cast<std::uint16_t>(count)));
    }
    if (placed) {
        placed = ptars.seek(2 + sizeof(FIDOADR) * count);
    }
    if (!placed) {
        return write_failed(ctx, ptars_name, placed.failure());
    }
    return 0;
}

// Whether the links' digest tells which links carry each of `areas`: it has
// marks, and a column for every area that a link can carry.
bool digest_has_marks(const std::optional<LinkDigest>& digest,
                      const std::vector<const area2*>& areas) {
    return digest && digest->has_passthru_marks &&
           std::all_of(areas.begin(), areas.end(), [&](const area2* area) {
               return area->KV_Area >= kMailerAreaCount ||
                      digest->passthru_column(area->KV_Area).has_value();
           });
}

// One record per passthru area: its name field, then one status byte per
// address. Which links carry an area comes from the links' digest, or,
// without one, from a pass over KECHOASN.DAT.
int write_passthru_areas(RunContext& ctx, const AddressList& addresses, File& ptars) {
    const std::vector<const area2*> areas = passthru_areas(ctx.area2_list);
    if (areas.empty()) {
        return 0;
    }
    const std::optional<LinkDigest>& digest = ctx.echo.link_digest;
    const bool from_digest = digest_has_marks(digest, areas);
    const std::string& name = ctx.file_names[FileId::kechoasn_dat];
    std::unique_ptr<File> links;
    std::uint64_t records = 0;
    if (from_digest) {
        records = digest->records;
    } else {
        Result<std::unique_ptr<File>> opened = ctx.fs.open(name, OpenMode::read);
        if (!opened) {
            ctx.out.warn("cannot open " + name + "; PTARS.DAT not written");
            ctx.out.warn(opened.reason());
            return 1;
        }
        links = *std::move(opened);
        links->expect_sequential_reads();
        Result<std::uint64_t> counted = vfs::record_count<KAVRIN_USER>(*links);
        if (!counted) {
            warn_read_failure(ctx, counted.failure(), name);
            ctx.out.warn("PTARS.DAT not written");
            return 1;
        }
        records = *counted;
    }
    Carriers carriers(addresses);
    const std::string spinner_run = spinner_steps(records);  // one step per link record
    std::vector<std::uint8_t> statuses;
    for (std::size_t first = 0; first < areas.size(); first += carriers.areas_per_pass()) {
        const std::size_t count = std::min(carriers.areas_per_pass(), areas.size() - first);
        Result<Carriers::Pass> pass = Carriers::Pass::marked;
        if (from_digest) {
            carriers.mark(*digest, areas, first, count);
        } else {
            pass = carriers.mark(*links, records, areas, first, count);
        }
        if (!pass) {
            warn_read_failure(ctx, pass.failure(), name);
            ctx.out.warn("PTARS.DAT not written");
            return 1;
        }
        if (*pass == Carriers::Pass::stopped) {
            return 1;  // nothing said: the run reports the stop
        }
        for (std::size_t k = 0; k < count; ++k) {
            (void)ptars.write(areas[first + k]->area.Area_Name,
                              sizeof(AREA_STRUCT_1522::Area_Name));
            statuses.clear();
            for (std::size_t position = 0; position < addresses.size(); ++position) {
                if (stop_requested()) {
                    return 1;  // a spinner run per address and link: the listing can be long
                }
                ctx.out.write(spinner_run);
                statuses.push_back(carriers.carries(position, k) ? kFull : kActive);
            }
            if (!statuses.empty()) {
                (void)ptars.write(statuses.data(), statuses.size());
            }
        }
    }
    return 0;
}

}  // namespace

int write_ptars(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        AddressList addresses(ctx.memory);
        std::string passthrough;
        if (!read_passthrough_directory(ctx, passthrough)) {
            return 1;
        }
        std::string ptars_name = joined_name(FileId::ptars_dat, passthrough);
        Result<std::unique_ptr<File>> replaced =
            ctx.fs.replace(ptars_name, new_table_permissions(ctx));
        if (!replaced) {
            ctx.out.warn("cannot create " + ptars_name);
            ctx.out.warn(replaced.reason());
            return 1;
        }
        std::unique_ptr<File> ptars = *std::move(replaced);
        const std::string& index_name = ctx.file_names[FileId::cvlndx_z];
        {
            Result<std::unique_ptr<File>> opened = ctx.fs.open(index_name, OpenMode::read);
            if (!opened) {
                ctx.out.warn("cannot open " + index_name + "; PTARS.DAT not written");
                ctx.out.warn(opened.reason());
                return 1;
            }
            std::unique_ptr<File> index = *std::move(opened);
            index->expect_sequential_reads();
            ctx.out.print("Setting up PASSTHRU areas. ");
            if (write_addresses(ctx, addresses, *ptars, ptars_name, *index, index_name) != 0) {
                return 1;
            }
        }
        if (write_passthru_areas(ctx, addresses, *ptars) != 0 ||
            finish_table(ctx, *ptars, ptars_name) != 0) {
            return 1;
        }
        ctx.out.print(" \n");
        return 0;
    });
}

}  // namespace kvtocvl
