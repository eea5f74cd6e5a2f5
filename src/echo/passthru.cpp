// The passthru table: PTARS.DAT from the "~FIDO~" users of the name
// index and the passthru areas of the area list.
// Echo layer: uses echo, users (the link users), core, formats and platform.
#include "echo/passthru.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/guard.h"
#include "core/interruption.h"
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

constexpr char kFidoPrefix[] = "~FIDO~";
constexpr std::size_t kFidoPrefixLength = sizeof kFidoPrefix - 1;
constexpr std::uint8_t kFull = 7;                // the link carries the area
constexpr std::uint8_t kActive = 4;              // it does not
constexpr std::uint64_t kMostFidoUsers = 65535;  // the count is a word

// The addresses of the "~FIDO~" users, in index order.
using AddressList = RecordList<FIDOADR>;

std::uint64_t address_key(const FIDOADR& address) {
    return std::uint64_t{address.zone} << 48 | std::uint64_t{address.net} << 32 |
           std::uint64_t{address.node} << 16 | address.point;
}

// The passthrough directory of the FidoNet module; empty when CVLFIDO.CFG
// cannot be read.
bool read_passthrough_directory(RunContext& ctx, std::string& passthrough) {
    std::unique_ptr<File> config = ctx.fs.open(ctx.fidocvl_path, OpenMode::read);
    if (!config) {
        ctx.out.warn("cannot open " + ctx.fidocvl_path + "; PTARS.DAT not written");
        return false;
    }
    std::optional<ule16> version = vfs::read_record<ule16>(*config);
    std::optional<DIRECTORIES_1522> dirs =
        version ? vfs::read_record<DIRECTORIES_1522>(*config) : std::nullopt;
    if (!dirs) {
        warn_read_failure(ctx, *config, ctx.fidocvl_path);
        ctx.out.warn("PTARS.DAT not written");
        return false;
    }
    passthrough = field_text(dirs->passthrough);
    return true;
}

// The links of KECHOASN.DAT, read once, and for every address of the list
// the links that carry it.
struct Links {
    std::vector<KAVRIN_USER> records;
    std::vector<std::vector<std::size_t>> of_address;  // in the order of the address list
    std::string spinner_run;                           // one spinner step per link record
};

bool read_links_file(RunContext& ctx, const AddressList& addresses, Links& links) {
    const std::string& name = ctx.file_names[FileId::kechoasn_dat];
    std::unique_ptr<File> kvuser = ctx.fs.open(name, OpenMode::read);
    if (!kvuser) {
        ctx.out.warn("cannot open " + name + "; PTARS.DAT not written");
        return false;
    }
    kvuser->expect_sequential_reads();
    std::optional<std::uint64_t> count = vfs::record_count<KAVRIN_USER>(*kvuser);
    bool read = count.has_value();
    if (read) {
        links.records.resize(*count);
        for (KAVRIN_USER& record : links.records) {
            if (stop_requested()) {
                return false;  // nothing said: the run reports the stop
            }
            if (!vfs::read_record(*kvuser, record)) {
                read = false;
                break;
            }
        }
    }
    if (!read) {
        warn_read_failure(ctx, *kvuser, name);
        ctx.out.warn("PTARS.DAT not written");
        return false;
    }
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> carriers;
    for (const FIDOADR& address : addresses) {
        carriers.try_emplace(address_key(address));
    }
    for (std::size_t i = 0; i < links.records.size(); ++i) {
        const KAVRIN_USER& link = links.records[i];
        auto found =
            carriers.find(address_key(FIDOADR{link.zone, link.net, link.node, link.point}));
        if (found != carriers.end()) {
            found->second.push_back(i);
        }
    }
    for (const FIDOADR& address : addresses) {
        links.of_address.push_back(carriers[address_key(address)]);
    }
    links.spinner_run = spinner_steps(links.records.size());
    return true;
}

// The count and the address block, from the "~FIDO~" names of the index.
int write_addresses(RunContext& ctx, AddressList& addresses, File& ptars,
                    const std::string& ptars_name, File& index, const std::string& index_name) {
    std::optional<std::uint64_t> records = vfs::record_count<CVLNDX>(index);
    if (!records) {
        warn_read_failure(ctx, index, index_name);
        ctx.out.warn("PTARS.DAT not written");
        return 1;
    }
    std::uint64_t count = 0;
    vfs::write_record(ptars, ule16(0));  // the count, once known
    CVLNDX userndx{};
    for (std::uint64_t k = 0; k < *records; ++k) {
        if (stop_requested()) {
            return 1;  // PTARS.DAT is not put in place
        }
        spin(ctx.out, k);
        if (!vfs::read_record(index, userndx)) {
            warn_read_failure(ctx, index, index_name);
            ctx.out.warn("PTARS.DAT not written");
            return 1;
        }
        if (std::memcmp(userndx.Name, kFidoPrefix, kFidoPrefixLength) != 0) {
            continue;
        }
        if (++count > kMostFidoUsers) {
            ctx.out.print("Too many FidoNet users in %s.\n", index_name.c_str());
            return 1;
        }
        FIDOADR fidoaddr = fidoadr_split(
            field_text(userndx.Name + kFidoPrefixLength, kUserNameLength - kFidoPrefixLength));
        vfs::write_record(ptars, fidoaddr);
        FIDOADR* node = addresses.append();
        if (node == nullptr) {
            ctx.out.warn("out of memory for the passthru addresses; PTARS.DAT not written");
            return 1;
        }
        *node = fidoaddr;
    }
    // A failed seek would put the count or the areas at the wrong place.
    if (!ptars.seek(0) || !vfs::write_record(ptars, ule16(static_cast<std::uint16_t>(count))) ||
        !ptars.seek(2 + sizeof(FIDOADR) * count)) {
        ctx.out.print("Could not write %s.\n", ptars_name.c_str());
        ctx.out.warn("could not write " + ptars_name + ": " + ptars.error());
        return 1;
    }
    return 0;
}

// One record per passthru area: its name field, then one status byte per
// address.
int write_passthru_areas(RunContext& ctx, const AddressList& addresses, File& ptars) {
    Links links;
    bool links_read = false;
    for (const area2& node : ctx.area2_list) {
        if (node.area.CVL_Conference != kPassthruConference) {
            continue;
        }
        ptars.write(node.area.Area_Name, sizeof node.area.Area_Name);
        if (!links_read && !read_links_file(ctx, addresses, links)) {
            return 1;
        }
        links_read = true;
        for (const std::vector<std::size_t>& carriers : links.of_address) {
            if (stop_requested()) {
                return 1;  // a spinner run per address and link: the listing can be long
            }
            ctx.out.write(links.spinner_run);
            std::uint8_t status = kActive;
            for (std::size_t i : carriers) {
                if (is_connected(links.records[i], node.KV_Area)) {
                    status = kFull;
                }
            }
            vfs::write_record(ptars, status);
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
        std::unique_ptr<File> ptars = ctx.fs.replace(ptars_name);
        if (!ptars) {
            ctx.out.warn("cannot create " + ptars_name);
            return 1;
        }
        const std::string& index_name = ctx.file_names[FileId::cvlndx_z];
        {
            std::unique_ptr<File> index = ctx.fs.open(index_name, OpenMode::read);
            if (!index) {
                ctx.out.warn("cannot open " + index_name + "; PTARS.DAT not written");
                return 1;
            }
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
