#include <cstring>
#include <string>
#include <vector>

#include "sample_board.h"
#include "users/user_records.h"

namespace kvtocvl::sample {

namespace {

constexpr std::uint16_t kExtendedConferences = 24;  // conferences 0 to 63

struct ExistingUser {
    std::string name;
    std::string city;
    std::string password;
    std::uint8_t security;
    std::uint16_t times_on;
    std::vector<unsigned> conferences;
};

const std::vector<ExistingUser> kUsers = {
    {"Sam Sysop", "Lakeside", "MASTERKEY", 255, 812, {0, 1, 2, 10, 11, 12, 41}},
    {"Alice Walker", "Lakeside", "TULIPS", 20, 57, {0, 10, 12}},
    {"Bob Builder", "Hillcrest", "BRICKS", 20, 9, {0, 11}},
    {"~FIDO~1:234/999", "", "OLDLINK", 10, 0, {0, 14}},
    {"~FIDO~2:250/10", "", "EUROLINK", 10, 0, {0, 45}},
};

template <std::size_t N>
void put(char (&field)[N], const char* text) {
    std::memcpy(field, text, N);
}

void set_bit(u8* bitmap, unsigned bit) {
    bitmap[bit / 8] = static_cast<u8>(bitmap[bit / 8] | (1u << (bit % 8)));
}

USERDAT user_record(const ExistingUser& existing, std::uint32_t number) {
    USERDAT user{};
    set_spaced(user.Name, existing.name);
    set_spaced(user.City, existing.city);
    set_spaced(user.Password, existing.password);
    set_spaced(user.BDPhone, existing.city.empty() ? "" : "555-0100");
    set_spaced(user.HVPhone, "");
    put(user.LastDateOn, "121526");
    put(user.LastTimeon, "21:05");
    user.ExpertMode = 'Y';
    user.Xfer_protocol = 'Z';
    user.Flags1 = 0x22;
    put(user.LastDirScan, "121526");
    user.Security = existing.security;
    user.TimesOn = existing.times_on;
    user.PageLength = 24;
    set_spaced(user.Comment1, "");
    set_spaced(user.Comment2, "");
    put(user.ExpireDate, "000000");
    user.ExpireSecurity = 10;
    for (unsigned conference : existing.conferences) {
        if (conference < kBaseConferences) {
            set_bit(user.Regflags, conference);
            set_bit(user.UserSelFlags, conference);
            doubletobsreal(user.LMR[conference], 3.0 + conference);
        }
    }
    user.DeleteUser = 'N';
    user.UserInfRec = number;
    return user;
}

std::vector<apptype> descriptors() {
    auto app = [](const std::string& name, std::uint16_t size, std::uint16_t per_conference,
                  const std::string& key) {
        apptype descriptor{};
        set_text(descriptor.Name, name);
        descriptor.Version = 100;
        descriptor.SizeOfRec = size;
        descriptor.SizeOfConfRec = per_conference;
        set_text(descriptor.KeyWord, key);
        return descriptor;
    };
    return {app("CVLADDRESS", 160, 0, "ADDRESS"), app("CVLALIAS", 25, 0, "ALIAS"),
            app("DOORSCORE", 12, 1, "SCORES"), app("CVLQWKNET", 30, 1, "QWK"),
            app("CVLSTATS", 30, 0, "STATS")};
}

// Grows the buffer, then copies the record in. (GCC 12 at -O3 took the
// equivalent vector::insert of a record into an empty buffer for an overflow.)
void append(Bytes& bytes, const void* data, std::size_t size) {
    std::size_t at = bytes.size();
    bytes.resize(at + size);
    std::memcpy(bytes.data() + at, data, size);
}

template <typename Record>
void append(Bytes& bytes, const Record& record) {
    append(bytes, &record, sizeof record);
}

// One users-information record laid out by the descriptors above.
void append_info_record(Bytes& bytes, const ExistingUser& existing, const InfoLayout& layout) {
    rectype record{};
    set_spaced(record.Name, existing.name);
    record.MsgsRead = existing.times_on * 3u;
    append(bytes, record);
    Bytes flags(layout.ExtConfLen, 0);  // registrations from conference 40 on
    for (unsigned conference : existing.conferences) {
        if (conference >= kBaseConferences) {
            set_bit(flags.data(), conference - kBaseConferences);
        }
    }
    bytes.insert(bytes.end(), 2 * layout.ConfByteLen, 0);
    Bytes none(flags.size(), 0);  // no expired registrations
    for (Bytes* block : {&flags, &none, &flags}) {
        bytes.insert(bytes.end(), block->begin(), block->end());
    }
    for (std::uint32_t k = 0; k < layout.NumOfConf; ++k) {
        append(bytes, ule32(flags[k / 8] & (1u << (k % 8)) ? 50 + k : 0));
    }
    addresstype address{};
    for (auto& line : address.Street) {
        set_spaced(line, "");
    }
    set_spaced(address.Street[0], existing.city.empty() ? "" : "1 Harbour Road");
    set_spaced(address.City, existing.city);
    set_spaced(address.State, "");
    set_spaced(address.Zip, "");
    set_spaced(address.Country, existing.city.empty() ? "" : "Nowhere");
    append(bytes, address);
    aliastype alias{};
    set_spaced(alias.Alias, "");
    append(bytes, alias);
    bytes.insert(bytes.end(), 12 + layout.NumAreas, 0);  // the door game's scores
    append(bytes, qwkconfigtype{});
    bytes.insert(bytes.end(), layout.NumAreas, 0);
    callerstattype stats{};
    stats.FirstDateOn = 4000;
    append(bytes, stats);
}

}  // namespace

void write_user_files(const SampleWriter& out) {
    std::vector<USERDAT> users;
    std::vector<CVLNDX> index;
    for (std::size_t i = 0; i < kUsers.size(); ++i) {
        auto number = static_cast<std::uint16_t>(i + 1);
        users.push_back(user_record(kUsers[i], number));
        CVLNDX entry{};
        entry.RecNum = number;
        set_spaced(entry.Name, kUsers[i].name);
        index.push_back(entry);
    }
    out.write_records("CVL/USERS", users);
    out.write_records("CVL/CVLNDX.Z", index);

    std::vector<apptype> apps = descriptors();
    InfoLayout layout = layout_for(kExtendedConferences);
    hdrtype header{};
    header.Version = 1522;
    header.NumOfConf = kExtendedConferences;
    header.NumOfApps = static_cast<std::uint16_t>(apps.size());
    Bytes info;
    append(info, header);
    for (const apptype& app : apps) {
        append(info, app);
    }
    std::size_t first_record = info.size();
    for (const ExistingUser& user : kUsers) {
        append_info_record(info, user, layout);
    }
    std::size_t record_size = (info.size() - first_record) / kUsers.size();
    hdrtype sized = header;
    sized.SizeOfRec = static_cast<std::uint16_t>(record_size);
    sized.SizeOfConf = layout.ConfByteLen;
    sized.TotalRecSize = static_cast<std::uint32_t>(record_size);
    std::memcpy(info.data(), &sized, sizeof sized);
    out.write("CVL/USERS.INF", info);
}

}  // namespace kvtocvl::sample
