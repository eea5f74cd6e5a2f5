// How each file the tool reads or writes is cut into records: plain record
// files, table files with their version word, AREAS.IDX, PTARS.DAT, the
// board's configuration, conference and user files, and CORVALE.DAT.

#include "dump/file_types.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/board_records.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"

namespace kvtocvl::dump {

namespace {

using Bytes = std::span<const u8>;

std::string bytes_word(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The one-word headers: the table files' version word, the conference
// file's record size and PTARS.DAT's count.
RecordLayout word_layout(const char* name) {
    return RecordLayout{"header", 2, {FieldDescriptor{name, 0, 2, FieldKind::unsigned_int}}};
}

const RecordLayout& word_header(std::string_view name) {
    static const RecordLayout version = word_layout("version");
    static const RecordLayout record_size = word_layout("RecSize");
    static const RecordLayout count = word_layout("count");
    return name == "version" ? version : name == "RecSize" ? record_size : count;
}

DecodedRecord whole_record(const RecordLayout& layout, Bytes bytes, std::string kind,
                           std::uint64_t number) {
    DecodedRecord record;
    record.kind = std::move(kind);
    record.number = number;
    record.type = layout.name;
    record.fields = decode_record(layout, bytes);
    return record;
}

DecodedRecord part_record(std::string kind, std::uint64_t number, std::uint64_t length,
                          std::uint64_t expected) {
    DecodedRecord record;
    record.kind = std::move(kind);
    record.number = number;
    record.part = true;
    record.length = length;
    record.expected = expected;
    return record;
}

void add_part_problem(DecodedFile& file, const DecodedRecord& part) {
    file.problems.push_back("part record at the end: " + part.kind + " " +
                            std::to_string(part.number) + " has " + bytes_word(part.length) +
                            " of " + std::to_string(part.expected));
}

// Records of one layout back to back from `offset` to the end, the last one
// possibly a part record. Numbers count from `first`.
void add_records(DecodedFile& file, Bytes bytes, std::uint64_t offset, const RecordLayout& layout,
                 std::size_t record_size, const std::string& kind, std::uint64_t first) {
    std::uint64_t number = first;
    for (; offset < bytes.size(); ++number) {
        const std::uint64_t left = bytes.size() - offset;
        if (left < record_size) {
            file.records.push_back(part_record(kind, number, left, record_size));
            add_part_problem(file, file.records.back());
            return;
        }
        file.records.push_back(
            whole_record(layout, bytes.subspan(offset, record_size), kind, number));
        offset += record_size;
    }
}

// A header of `size` bytes; false (with a problem) when the file is shorter.
bool has_header(DecodedFile& file, Bytes bytes, std::uint64_t size, const std::string& what) {
    if (bytes.size() >= size) {
        return true;
    }
    file.problems.push_back("the file (" + bytes_word(bytes.size()) + ") is shorter than its " +
                            what + " (" + bytes_word(size) + ")");
    return false;
}

// What one record of a file is called, and the number of its first.
struct RecordKind {
    const char* kind;
    std::uint64_t first;
};

RecordKind record_kind(const FileEntry& entry) {
    switch (entry.id) {
        case FileId::users:
            return {"user", 1};
        case FileId::conference_types:
            return {"conference", 0};  // numbered by conference
        default:
            return {"record", 1};
    }
}

DecodedFile plain_records(const FileEntry& entry, Bytes bytes) {
    DecodedFile file;
    const RecordKind kind = record_kind(entry);
    add_records(file, bytes, 0, entry.record.layout(), entry.record.size, kind.kind, kind.first);
    return file;
}

DecodedFile table_file(const FileEntry& entry, Bytes bytes) {
    DecodedFile file;
    if (has_header(file, bytes, 2, "version word")) {
        file.records.push_back(whole_record(word_header("version"), bytes.first(2), "header", 0));
        add_records(file, bytes, 2, entry.record.layout(), entry.record.size, "record", 1);
    }
    return file;
}

DecodedFile node1_file(const FileEntry&, Bytes bytes) {
    DecodedFile file;
    const RecordLayout& layout = layouts::node1_cfg();
    file.records.push_back(whole_record(layout, bytes, "settings", 1));
    for (const FieldValue& field : file.records.back().fields) {
        if (field.type == FieldValue::Type::missing) {
            file.problems.push_back(field.name + " lies beyond the end of the file (" +
                                    bytes_word(bytes.size()) + ")");
        }
    }
    return file;
}

DecodedFile conference_file(const FileEntry&, Bytes bytes) {
    DecodedFile file;
    if (!has_header(file, bytes, 2, "record size word")) {
        return file;
    }
    file.records.push_back(whole_record(word_header("RecSize"), bytes.first(2), "header", 0));
    const std::size_t record_size = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
    if (record_size == 0) {
        file.problems.push_back("the record size is 0: no conference record can be read");
        return file;
    }
    // The conference record begins with a cvlconftype; a shorter record shows
    // the fields that fit, the rest as beyond its end.
    add_records(file, bytes, 2, layouts::cvlconftype(), record_size, "conference", 0);
    return file;
}

DecodedFile cvlfido_file(const FileEntry&, Bytes bytes) {
    DecodedFile file;
    if (!has_header(file, bytes, 2, "version word")) {
        return file;
    }
    file.records.push_back(whole_record(word_header("version"), bytes.first(2), "header", 0));
    const std::size_t block = sizeof(DIRECTORIES_1522);
    if (bytes.size() < 2 + block) {
        file.records.push_back(part_record("directories", 1, bytes.size() - 2, block));
        add_part_problem(file, file.records.back());
        return file;
    }
    file.records.push_back(
        whole_record(layouts::directories_1522(), bytes.subspan(2, block), "directories", 1));
    return file;
}

// PTARS.DAT: the count, that many addresses, then per passthru area its
// 60-byte name and one status byte per address.
constexpr std::size_t kPassthruName = 60;

std::string address_text(const FieldValue& address) {
    std::string text = std::to_string(address.address[0]) + ":" +
                       std::to_string(address.address[1]) + "/" +
                       std::to_string(address.address[2]);
    if (address.address[3] != 0) {
        text += "." + std::to_string(address.address[3]);
    }
    return text;
}

RecordLayout passthru_area_layout(const std::vector<std::string>& addresses) {
    RecordLayout layout{"passthru area", kPassthruName + addresses.size(), {}};
    layout.fields.push_back(FieldDescriptor{"Area_Name", 0, kPassthruName, FieldKind::text});
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        layout.fields.push_back(
            FieldDescriptor{addresses[i], kPassthruName + i, 1, FieldKind::unsigned_int});
    }
    return layout;
}

DecodedFile passthru_file(const FileEntry&, Bytes bytes) {
    DecodedFile file;
    if (!has_header(file, bytes, 2, "count word")) {
        return file;
    }
    file.records.push_back(whole_record(word_header("count"), bytes.first(2), "header", 0));
    const std::uint64_t count = bytes[0] | (bytes[1] << 8);
    const std::uint64_t block_end = 2 + count * sizeof(FIDOADR);
    std::vector<std::string> addresses;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = 2 + i * sizeof(FIDOADR);
        if (offset + sizeof(FIDOADR) > bytes.size()) {
            file.problems.push_back(
                "the count " + std::to_string(count) + " claims " + bytes_word(block_end) +
                " of count and addresses; the file has " + bytes_word(bytes.size()));
            if (offset < bytes.size()) {
                file.records.push_back(
                    part_record("address", i + 1, bytes.size() - offset, sizeof(FIDOADR)));
            }
            return file;
        }
        file.records.push_back(whole_record(
            layouts::fidoadr(), bytes.subspan(offset, sizeof(FIDOADR)), "address", i + 1));
        std::string address = address_text(file.records.back().fields.front());
        // An address that stands twice is also named by its number, so that
        // each status byte has a field of its own in the JSON form and a
        // file compares equal to itself.
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end()) {
            address += " (address " + std::to_string(i + 1) + ")";
        }
        addresses.push_back(address);
    }
    const RecordLayout areas = passthru_area_layout(addresses);
    add_records(file, bytes, block_end, areas, areas.size, "area", 1);
    return file;
}

// The users information file: header, descriptors, then user records whose
// size follows from both.
struct InfoShape {
    InfoLayout layout;
    std::vector<apptype> descriptors;
    std::uint64_t record_size = 0;
};

const RecordLayout* application_layout(Application application) {
    switch (application) {
        case Application::address:
            return &layouts::addresstype();
        case Application::alias:
            return &layouts::aliastype();
        case Application::notes:
            return &layouts::notestype();
        case Application::qwknet:
            return &layouts::qwkconfigtype();
        case Application::verify:
            return &layouts::verifytype();
        case Application::password:
            return &layouts::passwordtype();
        case Application::stats:
            return &layouts::callerstattype();
        case Application::account:
            return &layouts::accounttype();
        case Application::other:
            return nullptr;
    }
    return nullptr;
}

std::uint64_t conference_part_size(const InfoLayout& layout) {
    return 2 * std::uint64_t{layout.ConfByteLen} + 3 * std::uint64_t{layout.ExtConfLen} +
           4 * std::uint64_t{layout.NumOfConf};
}

// The fields of one user record: the record start, the conference part and
// each application's record, named after the application.
RecordLayout user_info_layout(const InfoShape& shape) {
    const InfoLayout& info = shape.layout;
    RecordLayout layout{"users information record", 0, layouts::rectype().fields};
    std::size_t at = sizeof(rectype);
    auto add = [&](const char* name, std::size_t size, FieldKind kind, std::uint32_t base) {
        layout.fields.push_back(FieldDescriptor{name, at, size, kind, false, 0, base});
        at += size;
    };
    add("ConfFlags1", info.ConfByteLen, FieldKind::bitmap, 0);
    add("ConfFlags2", info.ConfByteLen, FieldKind::bitmap, 0);
    add("ExtRegflags", info.ExtConfLen, FieldKind::bitmap, kBaseConferences);
    add("ExtExpRegFlags", info.ExtConfLen, FieldKind::bitmap, kBaseConferences);
    add("ExtUserSelFlags", info.ExtConfLen, FieldKind::bitmap, kBaseConferences);
    add("ExtLMR", 4 * std::size_t{info.NumOfConf}, FieldKind::unsigned_list, kBaseConferences);
    for (std::size_t p = 0; p < info.slots.size(); ++p) {
        const ApplicationSlot& slot = info.slots[p];
        std::string name = field_text(shape.descriptors[p].Name);
        if (name.empty()) {
            name = "application" + std::to_string(p + 1);
        }
        const std::size_t size = static_cast<std::size_t>(application_size(slot, info));
        if (const RecordLayout* app = application_layout(slot.application)) {
            for (FieldDescriptor field : app->fields) {
                field.name = name + "." + field.name;
                field.offset += at;
                layout.fields.push_back(field);
            }
            if (slot.application == Application::qwknet) {
                layout.fields.push_back(FieldDescriptor{name + ".PerConference", at + app->size,
                                                        info.NumAreas, FieldKind::bytes});
            }
        } else if (size != 0) {
            layout.fields.push_back(FieldDescriptor{name + ".data", at, size, FieldKind::bytes});
        }
        at += size;
    }
    layout.size = at;
    return layout;
}

DecodedFile users_info_file(const FileEntry&, Bytes bytes) {
    DecodedFile file;
    if (!has_header(file, bytes, sizeof(hdrtype), "header")) {
        return file;
    }
    file.records.push_back(
        whole_record(layouts::hdrtype(), bytes.first(sizeof(hdrtype)), "header", 0));
    hdrtype header{};
    std::memcpy(&header, bytes.data(), sizeof header);

    InfoShape shape{layout_for(header.NumOfConf), {}, 0};
    const std::uint64_t descriptors_end =
        sizeof(hdrtype) + std::uint64_t{header.NumOfApps} * sizeof(apptype);
    if (descriptors_end > bytes.size()) {
        file.problems.push_back("the header claims " + std::to_string(header.NumOfApps) +
                                " descriptors, " + bytes_word(descriptors_end) +
                                " with the header; the file has " + bytes_word(bytes.size()));
        add_records(file, bytes, sizeof(hdrtype), layouts::apptype(), sizeof(apptype), "descriptor",
                    1);
        return file;
    }
    for (std::uint32_t p = 0; p < header.NumOfApps; ++p) {
        const std::size_t offset = sizeof(hdrtype) + p * sizeof(apptype);
        file.records.push_back(whole_record(
            layouts::apptype(), bytes.subspan(offset, sizeof(apptype)), "descriptor", p + 1));
        apptype descriptor{};
        std::memcpy(&descriptor, bytes.data() + offset, sizeof descriptor);
        shape.descriptors.push_back(descriptor);
        ApplicationSlot slot;
        slot.application = application_named(descriptor);
        if (slot.application == Application::other) {
            slot.psa = static_cast<std::uint32_t>(std::uint64_t{shape.layout.NumAreas} *
                                                      descriptor.SizeOfConfRec +
                                                  descriptor.SizeOfRec);
        }
        shape.layout.slots.push_back(slot);
    }

    const std::uint64_t record_size =
        sizeof(rectype) + conference_part_size(shape.layout) + application_part_size(shape.layout);
    const std::uint64_t left = bytes.size() - descriptors_end;
    if (record_size > left && left > 0) {
        file.problems.push_back("the header and descriptors make a user record of " +
                                bytes_word(record_size) + ", more than the " + bytes_word(left) +
                                " after the descriptors");
        file.records.push_back(part_record("user", 1, left, record_size));
        return file;
    }
    const RecordLayout users = user_info_layout(shape);
    add_records(file, bytes, descriptors_end, users, users.size, "user", 1);
    return file;
}

// CORVALE.DAT: the four lines the tool takes its paths from, read as DOS
// text (CR LF or LF, a Ctrl-Z ends the file).
struct ConfigurationLine {
    std::uint64_t number;
    const char* name;
};
constexpr ConfigurationLine kConfigurationLines[] = {
    {29, "user_path"}, {31, "cnames_path"}, {180, "userinf_path"}, {324, "fcvl_path"}};

std::vector<std::string> dos_lines(Bytes bytes) {
    std::vector<std::string> lines;
    auto end = std::find(bytes.begin(), bytes.end(), u8{0x1A});
    std::string line;
    bool open = false;
    for (auto at = bytes.begin(); at != end; ++at) {
        if (*at == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += static_cast<char>(*at);
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

DecodedFile corvale_file(const FileEntry&, Bytes bytes) {
    DecodedFile file;
    const std::vector<std::string> lines = dos_lines(bytes);
    for (const ConfigurationLine& wanted : kConfigurationLines) {
        if (wanted.number > lines.size()) {
            file.problems.push_back("the file has " + std::to_string(lines.size()) +
                                    (lines.size() == 1 ? " line" : " lines") + "; line " +
                                    std::to_string(wanted.number) + " (" + wanted.name +
                                    ") is missing");
            continue;
        }
        DecodedRecord record;
        record.kind = "line";
        record.number = wanted.number;
        record.type = "configuration line";
        FieldValue value;
        value.name = wanted.name;
        value.type = FieldValue::Type::text;
        value.text = lines[wanted.number - 1];
        record.fields.push_back(std::move(value));
        file.records.push_back(std::move(record));
    }
    return file;
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// The decoder of a registry entry's layout; null for the files the dump
// program does not show (the download path lists, the tool's own files).
using Decoder = DecodedFile (*)(const FileEntry&, Bytes);

Decoder decoder_for(const FileEntry& entry) {
    switch (entry.layout) {
        case FileLayout::records:
            return plain_records;
        case FileLayout::table:
            return table_file;
        case FileLayout::version_and_block:
            return cvlfido_file;
        case FileLayout::record_size_word:
            return conference_file;
        case FileLayout::passthru:
            return passthru_file;
        case FileLayout::users_info:
            return users_info_file;
        case FileLayout::fixed_offsets:
            return node1_file;
        case FileLayout::text:
            return entry.id == FileId::corvale_dat ? corvale_file : nullptr;
        case FileLayout::empty:
            return nullptr;
    }
    return nullptr;
}

}  // namespace

const std::vector<FileType>& file_types() {
    static const std::vector<FileType> types = [] {
        std::vector<FileType> all;
        for (const FileEntry& entry : registered_files()) {
            if (auto decode = decoder_for(entry)) {
                all.push_back(FileType{entry.name(), entry.description, &entry, decode});
            }
        }
        return all;
    }();
    return types;
}

const FileType* type_named(std::string_view name) {
    const std::string wanted = upper(name);
    for (const FileType& type : file_types()) {
        if (upper(type.name) == wanted) {
            return &type;
        }
    }
    return nullptr;
}

const FileType* type_of_file(std::string_view path) {
    const FileEntry* entry = file_entry_named(path);
    for (const FileType& type : file_types()) {
        if (type.entry == entry) {
            return &type;
        }
    }
    return nullptr;
}

}  // namespace kvtocvl::dump
