// The sample board's users: USERS, USERS.INF and CVLNDX.Z with a few users,
// two of them links from an earlier run. Uses the record builders and
// formats.

#include <cstring>
#include <string>
#include <vector>

#include "builders/board.h"
#include "formats/user_records.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

// Writes the users file, its index and the users information file from the one list kUsers. A
// user's conferences are split at kBaseConferences: user_record puts the lower ones in the USERS
// record, and append_info_record puts the rest in the information record. The position in the list
// ties the files together, since record n of each belongs to the same user. The information
// records are built before their header, because the header's record size is measured from them.
constexpr std::uint16_t kExtendedConferences = 24;  // conferences 0 to 63

struct ExistingUser {
    std::string name;
    std::string city;
    std::string password;
    std::uint8_t security;
    std::uint16_t times_on;
    std::vector<unsigned> conferences;
};

// The order sets the record numbers, from 1. The two ~FIDO~ entries are the links; their empty
// city also leaves phone, street and country empty. Conferences 41 and 45 are there to exercise
// the extended part.
const std::vector<ExistingUser> kUsers = {
    {"Sam Sysop", "Lakeside", "MASTERKEY", 255, 812, {0, 1, 2, 10, 11, 12, 41}},
    {"Alice Walker", "Lakeside", "TULIPS", 20, 57, {0, 10, 12}},
    {"Bob Builder", "Hillcrest", "BRICKS", 20, 9, {0, 11}},
    {"~FIDO~1:234/999", "", "OLDLINK", 10, 0, {0, 14}},
    {"~FIDO~2:250/10", "", "EUROLINK", 10, 0, {0, 45}},
};

USERDAT user_record(const ExistingUser& existing, std::uint32_t number) {
    builders::BoardUser fields;
    fields.name = existing.name;
    fields.city = existing.city;
    fields.password = existing.password;
    fields.bd_phone = existing.city.empty() ? "" : "555-0100";
    fields.last_date_on = fields.last_dir_scan = "121526";
    fields.last_time_on = "21:05";
    fields.expert_mode = 'Y';
    fields.xfer_protocol = 'Z';
    fields.security = existing.security;
    fields.times_on = existing.times_on;
    fields.info_record = number;
    USERDAT user = builders::user_record(fields);
    for (unsigned conference : existing.conferences) {
        // Higher conferences are skipped here and picked up by append_info_record.
        if (conference < kBaseConferences) {
            builders::set_bit(user.Regflags, conference);
            builders::set_bit(user.UserSelFlags, conference);
            // Gives each registered conference its own value, such as 13 for conference 10; the
            // others keep what builders::user_record set.
            doubletobsreal(user.LMR[conference], 3.0 + conference);
        }
    }
    return user;
}

std::vector<apptype> descriptors() {
    auto app = [](const std::string& name, std::uint16_t size, std::uint16_t per_conference,
                  const std::string& key) {
        return builders::descriptor(name, size, per_conference, key, 100);
    };
    // The order and sizes describe the bytes that append_info_record writes after the conference
    // data, so both must change together. The second number is the bytes per conference: DOORSCORE
    // takes 12 and then one for each.
    return {app("CVLADDRESS", 160, 0, "ADDRESS"), app("CVLALIAS", 25, 0, "ALIAS"),
            app("DOORSCORE", 12, 1, "SCORES"), app("CVLQWKNET", 30, 1, "QWK"),
            app("CVLSTATS", 30, 0, "STATS")};
}

// Appends by growing the buffer first and copying into it.
void append(Bytes& bytes, const void* data, std::size_t size) {
    const std::size_t start = bytes.size();
    // Growing may move the buffer, so data must not point into bytes itself.
    bytes.resize(start + size);
    // An empty vector may give a null pointer, which memcpy does not allow even for a size of
    // zero.
    if (size != 0) {
        std::memcpy(bytes.data() + start, data, size);
    }
}

// Chosen over the template below for a Bytes argument; the template would copy the vector object
// itself instead of its contents.
void append(Bytes& bytes, const Bytes& more) {
    append(bytes, more.data(), more.size());
}

template <typename Record>
void append(Bytes& bytes, const Record& record) {
    append(bytes, &record, sizeof record);
}

void append_zeros(Bytes& bytes, std::size_t count) {
    bytes.resize(bytes.size() + count, 0);
}

// One users-information record laid out by the descriptors above.
void append_info_record(Bytes& bytes, const ExistingUser& existing, const InfoLayout& layout) {
    // The appends from here on run in file order, so moving one changes the record's layout.
    rectype record{};
    builders::set_spaced(record.Name, existing.name);
    record.MsgsRead = existing.times_on * 3u;
    append(bytes, record);
    Bytes flags(layout.ExtConfLen, 0);  // registrations from conference 40 on
    for (unsigned conference : existing.conferences) {
        if (conference >= kBaseConferences) {
            // Bits count from the first extended conference: 41 becomes bit 1 of byte 0.
            builders::set_bit(flags.data(), conference - kBaseConferences);
        }
    }
    append_zeros(bytes, 2 * layout.ConfByteLen);
    const Bytes none(flags.size(), 0);  // no expired registrations
    append(bytes, flags);
    append(bytes, none);
    append(bytes, flags);
    for (std::uint32_t k = 0; k < layout.NumOfConf; ++k) {
        // One 32-bit little-endian word per extended conference, zero unless registered:
        // conference 41 is k = 1 and gets 51, conference 45 gets 55.
        append(bytes, ule32(flags[k / 8] & (1u << (k % 8)) ? 50 + k : 0));
    }
    addresstype address{};
    for (auto& line : address.Street) {
        builders::set_spaced(line, "");
    }
    builders::set_spaced(address.Street[0], existing.city.empty() ? "" : "1 Harbour Road");
    builders::set_spaced(address.City, existing.city);
    builders::set_spaced(address.State, "");
    builders::set_spaced(address.Zip, "");
    builders::set_spaced(address.Country, existing.city.empty() ? "" : "Nowhere");
    append(bytes, address);
    aliastype alias{};
    builders::set_spaced(alias.Alias, "");
    append(bytes, alias);
    // Matches the DOORSCORE descriptor: 12 fixed bytes and one per area.
    append_zeros(bytes, 12 + layout.NumAreas);  // the door game's scores
    append(bytes, qwkconfigtype{});
    append_zeros(bytes, layout.NumAreas);
    callerstattype stats{};
    stats.FirstDateOn = 4000;
    append(bytes, stats);
}

}  // namespace

void write_user_files(const SampleWriter& out) {
    std::vector<USERDAT> users;
    std::vector<CVLNDX> index;
    for (std::size_t i = 0; i < kUsers.size(); ++i) {
        // Record numbers start at 1, and the same number goes into the user's information link and
        // the index entry.
        auto number = static_cast<std::uint16_t>(i + 1);
        users.push_back(user_record(kUsers[i], number));
        index.push_back(builders::index_entry(number, kUsers[i].name));
    }
    out.write_records("CVL/USERS", users);
    out.write_records("CVL/CVLNDX.Z", index);

    const std::vector<apptype> apps = descriptors();
    const InfoLayout layout = layout_for(kExtendedConferences);
    Bytes records;
    for (const ExistingUser& user : kUsers) {
        append_info_record(records, user, layout);
    }
    // The division is exact because one layout serves all users and their lengths are equal. It
    // needs at least one user, and the result must fit the 16 bits of SizeOfRec.
    const std::size_t record_size = records.size() / kUsers.size();
    hdrtype header = builders::info_header(kExtendedConferences, apps);
    header.SizeOfRec = static_cast<std::uint16_t>(record_size);
    header.SizeOfConf = layout.ConfByteLen;
    header.TotalRecSize = static_cast<std::uint32_t>(record_size);
    out.write("CVL/USERS.INF", builders::info_file(header, apps, records));
}

}  // namespace kvtocvl::sample
