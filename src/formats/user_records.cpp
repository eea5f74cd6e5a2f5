// The users information file's layout: the named applications of the
// descriptors and the record size that follows from them.
// Formats layer: uses formats and platform.
#include "formats/user_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/text_fields.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

// Works out how many bytes the application part of a user record takes. The conference counts come
// first, from layout_for, because slot_of multiplies by NumAreas; read_descriptors then turns each
// descriptor into a slot of the same layout. The size functions read only those slots and counts,
// so they need both steps done.
constexpr std::array<std::pair<std::string_view, Application>, 8> kApplicationKeys{{
    {"CVLADDRESS", Application::address},
    {"CVLALIAS", Application::alias},
    {"CVLNOTES", Application::notes},
    {"CVLQWKNET", Application::qwknet},
    {"CVLVERIFY", Application::verify},
    {"CVLPASSWORD", Application::password},
    {"CVLSTATS", Application::stats},
    {"CVLACCOUNT", Application::account},
}};

}  // namespace

// The match is exact and case-sensitive on the text before the first NUL, so "CVLNOTES2" or
// "cvlnotes" gives other.
Application application_named(const apptype& descriptor) {
    std::string name = field_text(descriptor.Name);
    for (const auto& [key, application] : kApplicationKeys) {
        if (name == key) {
            return application;
        }
    }
    return Application::other;
}

InfoLayout layout_for(std::uint16_t NumOfConf) {
    InfoLayout layout;
    layout.NumOfConf = NumOfConf;
    layout.NumAreas = std::uint32_t{NumOfConf} + kBaseConferences;
    // Rounds up to whole bytes: NumOfConf 3 gives 43 areas, 43 / 8 = 5 with 3 left over, so 6
    // bytes and an ExtConfLen of 1.
    layout.ConfByteLen = layout.NumAreas / 8 + (layout.NumAreas % 8 != 0 ? 1 : 0);
    if (layout.ConfByteLen < 5) {
        layout.ConfByteLen = 5;
    }
    layout.ExtConfLen = layout.ConfByteLen - 5;
    return layout;
}

std::uint64_t application_size(const ApplicationSlot& slot, const InfoLayout& layout) {
    switch (slot.application) {
        case Application::address:
            return sizeof(addresstype);
        case Application::alias:
            return sizeof(aliastype);
        case Application::notes:
            return sizeof(notestype);
        case Application::qwknet:
            // Counts all areas, the first 40 included: with 43 areas this is 30 + 43 = 73 bytes.
            return sizeof(qwkconfigtype) + std::uint64_t{layout.NumAreas};
        case Application::verify:
            return sizeof(verifytype);
        case Application::password:
            return sizeof(passwordtype);
        case Application::stats:
            return sizeof(callerstattype);
        case Application::account:
            return sizeof(accounttype);
        case Application::other:
            return slot.psa;
    }
    return 0;
}

std::uint64_t application_part_size(const InfoLayout& layout) {
    // Summed in 64 bits, since a single psa can already come close to 2^32.
    std::uint64_t size = 0;
    for (const ApplicationSlot& slot : layout.slots) {
        size += application_size(slot, layout);
    }
    return size;
}

Status read_descriptors(vfs::File& file, std::uint32_t NumOfApps, apptype& descriptor,
                        InfoLayout& layout) {
    vfs::require_record<apptype>();
    // A block of descriptors a read: a board may have thousands of them.
    constexpr std::size_t kBlock = 2048;
    // Drops any slots from before. With NumOfApps 0 the loop never runs, descriptor keeps its
    // value and the result is success.
    layout.slots.assign(NumOfApps, ApplicationSlot{});
    std::vector<apptype> block(std::min<std::size_t>(NumOfApps, kBlock));
    for (std::size_t first = 0; first < layout.slots.size(); first += block.size()) {
        // The last block may be shorter: 5000 descriptors are read as 2048, 2048 and 904.
        const std::size_t count = std::min(block.size(), layout.slots.size() - first);
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        const std::size_t wanted = count * sizeof(apptype);
        Result<std::size_t> delivered = file.read(bytes, wanted);
        if (!delivered) {
            // Slots of earlier blocks stay classified after a failure; the rest keep their
            // defaults.
            descriptor = apptype{};
            return delivered.failure();
        }
        // Descriptors past the end of the file read as zeros.
        std::memset(bytes + std::min(*delivered, wanted), 0, wanted - std::min(*delivered, wanted));
        // The block is reused, so without the zero fill a short read would classify old
        // descriptors again. A zeroed one has an empty name and becomes other with psa 0.
        for (std::size_t i = 0; i < count; ++i) {
            layout.slots[first + i] = slot_of(block[i], layout);
        }
        descriptor = block[count - 1];
    }
    return {};
}

ApplicationSlot slot_of(const apptype& descriptor, const InfoLayout& layout) {
    ApplicationSlot slot;
    slot.application = application_named(descriptor);
    if (slot.application == Application::other) {
        // Widened before multiplying, as 65575 areas times 65535 bytes is 4297457625, past 32
        // bits; the cast then keeps 2490329.
        std::uint64_t size =
            std::uint64_t{layout.NumAreas} * descriptor.SizeOfConfRec + descriptor.SizeOfRec;
        slot.psa = static_cast<std::uint32_t>(size);  // kept modulo 2^32
    }
    return slot;
}

}  // namespace kvtocvl
