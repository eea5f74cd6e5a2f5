// The users information file's layout: the named applications of the
// descriptors and the record size that follows from them.
// Formats layer: uses formats and platform.
#include "formats/user_records.h"

#include <array>
#include <string_view>
#include <utility>

#include "formats/text_fields.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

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
    std::uint64_t size = 0;
    for (const ApplicationSlot& slot : layout.slots) {
        size += application_size(slot, layout);
    }
    return size;
}

bool read_descriptors(vfs::File& file, std::uint32_t NumOfApps, apptype& descriptor,
                      InfoLayout& layout) {
    layout.slots.assign(NumOfApps, ApplicationSlot{});
    for (ApplicationSlot& slot : layout.slots) {
        if (!vfs::read_record(file, descriptor)) {
            return false;
        }
        slot = slot_of(descriptor, layout);
    }
    return true;
}

ApplicationSlot slot_of(const apptype& descriptor, const InfoLayout& layout) {
    ApplicationSlot slot;
    slot.application = application_named(descriptor);
    if (slot.application == Application::other) {
        std::uint64_t size =
            std::uint64_t{layout.NumAreas} * descriptor.SizeOfConfRec + descriptor.SizeOfRec;
        slot.psa = static_cast<std::uint32_t>(size);  // kept modulo 2^32
    }
    return slot;
}

}  // namespace kvtocvl
