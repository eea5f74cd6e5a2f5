// The AKAs: the main address and the aliases of KALIAS.DAT, each with
// its links' conferences, to AKAS.DAT.
// Echo layer: uses echo, core, formats and platform.
#include "echo/akas.h"

#include <cstring>
#include <vector>

#include "core/address_table.h"
#include "core/area_index.h"
#include "core/guard.h"
#include "core/interruption.h"
#include "core/link_digest.h"
#include "core/record_blocks.h"
#include "core/table_file.h"
#include "formats/conference_text.h"
#include "formats/fidoadr.h"
#include "formats/node1_cfg.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

constexpr std::uint64_t kMaxAkas = 9999;  // owner numbers stay below the "taken" marker

// For every match address, the first AKA (numbered from 1 in list order) that
// answers to it: 0:0/0.0 for the main address, its own address for an alias.
AddressTable first_aka_by_match_address(const AkaList& akas) {
    AddressTable first(akas.size());
    std::uint32_t number = 0;
    for (const THIS_ADDRESS_1522& aka : akas) {
        ++number;
        const std::uint64_t match =
            number == 1 ? address_key(0, 0, 0, 0)
                        : address_key(aka.this_zone, aka.this_net, aka.this_node, aka.this_point);
        (void)first.try_emplace(match, number);
    }
    return first;
}

struct Assignment {
    OwnershipTable confs{};
    std::uint16_t hiconf = 0;
};

enum class Pass { done, stopped };

// The areas of a run of links that serve the same AKA, one after another in
// the links file (most often every link of the main address), joined, so
// that their areas are looked up once for the whole run. Only the areas of
// the area list are joined: the others give no conference.
class LinkRun {
  public:
    LinkRun(const AreaIndex& areas, const AreaList& list, Assignment& result)
        : areas_(areas), listed_(listed_areas(list)), result_(result) {}

    void add(std::uint16_t aka, const AreaBitmap& bitmap) {
        if (aka != aka_) {
            assign();
            aka_ = aka;
        }
        listed_.join(bitmap_, bitmap);
    }

    // Gives each conference of the run's areas the run's AKA, unless an AKA
    // before it in list order has it already; the run is empty afterwards.
    void assign() {
        if (aka_ == 0) {
            return;
        }
        selected_.clear();
        listed_.select(bitmap_, selected_);
        for (unsigned n : selected_) {
            const area2* area = areas_.find(n);
            if (area == nullptr || area->area.CVL_Conference >= kConferenceLimit) {
                continue;
            }
            std::uint16_t conference = area->area.CVL_Conference;
            std::uint16_t& owner = result_.confs[conference];
            if (owner == 0 || aka_ < owner) {
                owner = aka_;
            }
            if (conference > result_.hiconf) {
                result_.hiconf = conference;
            }
        }
        std::memset(bitmap_, 0, sizeof bitmap_);
        aka_ = 0;
    }

  private:
    const AreaIndex& areas_;
    const AreaMask listed_;
    Assignment& result_;
    std::uint16_t aka_ = 0;  // the AKA's number, from 1; 0 while the run is empty
    AreaBitmap bitmap_{};
    std::vector<std::uint16_t> selected_;
};

// Gives every conference the first AKA, in list order, that has a link
// selecting one of its areas: one pass over the links, each link's areas
// going to the first AKA that answers to its AKA words. The pass also keeps
// the links' digest for the later steps. A failure when the links file
// cannot be read; stopped before the next link when a stop is asked for.
[[nodiscard]] Result<Pass> assign_conferences(RunContext& ctx, const AkaList& akas,
                                              vfs::File& links, Assignment& result) {
    const AddressTable first_aka = first_aka_by_match_address(akas);
    Result<std::uint64_t> count = vfs::record_count<KAVRIN_USER>(links);
    if (!count) {
        return count.failure();
    }
    LinkRun run(area_index(ctx), ctx.area2_list, result);
    LinkDigestBuilder digest(ctx.area2_list, *count, ctx.echo.most_links_digested,
                             ctx.echo.most_link_detail_bytes);
    RecordBlocks<KAVRIN_USER> records(links, *count);
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (stop_requested()) {
            return Pass::stopped;
        }
        Result<const KAVRIN_USER*> read = records.at(i);
        if (!read) {
            return read.failure();
        }
        const KAVRIN_USER* link = *read;
        const std::uint32_t* aka =
            first_aka.find(address_key(link->akazone, link->akanet, link->akanode, link->akapoint));
        if (aka != nullptr) {
            run.add(static_cast<std::uint16_t>(*aka), link->selected_conferences);
        }
        digest.add(*link);
    }
    run.assign();
    ctx.echo.link_digest = digest.finish();
    return Pass::done;
}

enum class Aliases { read, none, failed };

Aliases read_aliases(RunContext& ctx, AkaList& akas, KAVRIN_AKA& alias) {
    const std::string& name = ctx.file_names[FileId::kalias_dat];
    std::unique_ptr<vfs::File> file = open_input(ctx, name);
    if (!file) {
        return Aliases::failed;
    }
    file->expect_sequential_reads();
    Result<std::uint64_t> length = input_length(ctx, *file, name);
    if (!length) {
        return Aliases::failed;
    }
    if (*length == 0) {
        ctx.out.warn(name + " is empty: AKAS.DAT is not written");
        return Aliases::none;
    }
    std::uint64_t count = *length / sizeof(KAVRIN_AKA);
    if (count + 1 > kMaxAkas) {
        ctx.out.print("Too many AKAs in %s.\n", name.c_str());
        return Aliases::failed;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (stop_requested()) {
            return Aliases::failed;  // nothing said: the run reports the stop
        }
        if (Status read = vfs::read_record(*file, alias); !read) {
            (void)input_failed(ctx, read.failure(), name);
            return Aliases::failed;
        }
        if (read_aka_1522(ctx, akas, alias, 0) != 0) {
            return Aliases::failed;
        }
    }
    return Aliases::read;
}

}  // namespace

int read_aka(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        AkaList akas(ctx.memory);
        Owned<KAVRIN_AKA> alias = allocate_zeroed<KAVRIN_AKA>(ctx.memory);
        // The link buffer of the AKA table: the pass over the links reads
        // them in blocks instead, but a run that cannot have it still ends
        // the table here, before anything is listed.
        Owned<KAVRIN_USER> link =
            alias ? allocate_zeroed<KAVRIN_USER>(ctx.memory) : Owned<KAVRIN_USER>();
        if (!alias || !link) {
            ctx.out.warn("could not allocate memory for the AKA table");
            return 1;
        }
        const std::string& node1_name = ctx.file_names[FileId::node1_cfg];
        std::unique_ptr<vfs::File> node1 = open_input(ctx, node1_name);
        if (!node1) {
            return 1;
        }
        ctx.out.print("AKA\n");
        Result<FIDOADR> read_address = read_node1_address(*node1);
        if (!read_address) {
            return input_failed(ctx, read_address.failure(), node1_name);
        }
        FIDOADR main_address = *read_address;
        node1.reset();
        alias->Akazone = main_address.zone;
        alias->Akanet = main_address.net;
        alias->Akanode = main_address.node;
        alias->Akapoint = main_address.point;
        if (int status = read_aka_1522(ctx, akas, *alias, 1); status != 0) {
            return status;
        }
        switch (read_aliases(ctx, akas, *alias)) {
            case Aliases::read:
                break;
            case Aliases::none:
                return 0;
            case Aliases::failed:
                return 1;
        }
        alias.reset();

        const std::string& links_name = ctx.file_names[FileId::kechoasn_dat];
        Result<std::unique_ptr<vfs::File>> opened = ctx.fs.open(links_name, vfs::OpenMode::read);
        if (!opened) {
            ctx.out.warn("could not open " + links_name + ": AKAS.DAT is not written");
            ctx.out.warn(opened.reason());
            return 1;
        }
        std::unique_ptr<vfs::File> links = *std::move(opened);
        links->expect_sequential_reads();
        auto assignment = std::make_unique<Assignment>();
        Result<Pass> pass = assign_conferences(ctx, akas, *links, *assignment);
        if (!pass) {
            warn_read_failure(ctx, pass.failure(), links_name);
            ctx.out.warn("AKAS.DAT is not written");
            return 1;
        }
        if (*pass == Pass::stopped) {
            return 1;
        }
        links.reset();
        link.reset();

        const ConferenceTexts texts(assignment->confs, assignment->hiconf);
        std::uint16_t number = 0;
        for (THIS_ADDRESS_1522& aka : akas) {
            texts.conference_text(++number, aka.conference_str);
        }
        return write_table(ctx, ctx.file_names[FileId::akas_dat], "Could not open %s.\n",
                           "Writing AKA's to %s.\n", akas);
    });
}

int read_aka_1522(RunContext& ctx, AkaList& akas, const KAVRIN_AKA& temp, int primary) {
    THIS_ADDRESS_1522* aka = akas.append();
    if (aka == nullptr) {
        ctx.out.print("Could not allocate memory for pAddress");
        return 1;
    }
    aka->this_zone = temp.Akazone;
    aka->this_net = temp.Akanet;
    aka->this_node = temp.Akanode;
    aka->this_point = temp.Akapoint;
    FIDOADR address{temp.Akazone, temp.Akanet, temp.Akanode, temp.Akapoint};
    ctx.out.write(console_address(address));
    aka->primary = primary != 0 ? 1 : 0;
    aka->seen_by = aka->primary;
    aka->present = 1;
    return 0;
}

}  // namespace kvtocvl
