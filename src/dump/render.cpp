// The text form, the JSON Lines form and the comparison of decoded files.
// Every form reads the same decoded fields; JSON is written with nlohmann-json.

#include "dump/render.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace kvtocvl::dump {

namespace {

using Json = nlohmann::ordered_json;

std::string number_text(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string escaped(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '"') {
            result += "\\\"";
        } else if (byte >= 0x20 && byte < 0x7F) {
            result += c;
        } else {
            result += "\\x";
            result += kHex[byte >> 4];
            result += kHex[byte & 0xF];
        }
    }
    return result;
}

// Each byte as the character of the same code (Latin-1), so that any stored
// text is valid JSON and loses nothing.
std::string utf8_of_bytes(std::string_view text) {
    std::string result;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

// One JSON Lines line. Paths and names that are not UTF-8 have their bad
// bytes replaced rather than ending the program.
std::string line_of(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string shown_text(const FieldValue& field, const Options& options) {
    if (field.secret && !options.show_passwords) {
        return std::string(field.text.size(), '*');
    }
    return field.text;
}

std::string address_text(const FieldValue& field) {
    std::string text = std::to_string(field.address[0]) + ":" + std::to_string(field.address[1]) +
                       "/" + std::to_string(field.address[2]);
    if (field.address[3] != 0) {
        text += "." + std::to_string(field.address[3]);
    }
    return text;
}

std::string hex_bytes(std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (!text.empty()) {
            text += ' ';
        }
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

std::string bytes_text(std::string_view bytes) {
    if (bytes.find_first_not_of('\0') == std::string_view::npos) {
        return std::to_string(bytes.size()) + " zero bytes";
    }
    return hex_bytes(bytes);
}

// A list of values by number: the ones that are not 0, as number=value.
std::string values_text(const FieldValue& field) {
    std::string text;
    for (std::size_t i = 0; i < field.values.size(); ++i) {
        if (field.values[i] != 0) {
            text += (text.empty() ? "" : " ") + std::to_string(field.base + i) + "=" +
                    number_text(field.values[i]);
        }
    }
    return text.empty() ? "all 0" : text;
}

Json value_json(const FieldValue& field, const Options& options) {
    switch (field.type) {
        case FieldValue::Type::integer:
            return field.integer;
        case FieldValue::Type::text:
            return utf8_of_bytes(shown_text(field, options));
        case FieldValue::Type::address:
            return Json{{"zone", field.address[0]},
                        {"net", field.address[1]},
                        {"node", field.address[2]},
                        {"point", field.address[3]}};
        case FieldValue::Type::numbers:
            return field.numbers;
        case FieldValue::Type::real:
            return field.real;
        case FieldValue::Type::values:
            return field.values;
        case FieldValue::Type::bytes:
            return hex_bytes(field.text);
        case FieldValue::Type::missing:
            return nullptr;
    }
    return nullptr;
}

std::string record_title(const DecodedRecord& record) {
    if (record.kind == "header") {
        return "header";
    }
    return record.kind + " " + std::to_string(record.number);
}

std::string part_text(const DecodedRecord& record) {
    return "part record, " + std::to_string(record.length) + " of " +
           std::to_string(record.expected) + " bytes";
}

Json record_start(const std::string& path, const DecodedFile& file, const DecodedRecord& record) {
    Json line{{"file", path}, {"type", file.type}, {"kind", record.kind}};
    if (record.kind != "header") {
        line["record"] = record.number;
    }
    return line;
}

using RecordKey = std::pair<std::string, std::uint64_t>;

std::map<RecordKey, const DecodedRecord*> records_by_key(const DecodedFile& file) {
    std::map<RecordKey, const DecodedRecord*> keyed;
    for (const DecodedRecord& record : file.records) {
        keyed.emplace(RecordKey{record.kind, record.number}, &record);
    }
    return keyed;
}

const FieldValue* field_named(const DecodedRecord& record, const std::string& name) {
    for (const FieldValue& field : record.fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

// One difference, in the chosen form.
class DiffWriter {
  public:
    DiffWriter(std::ostream& out, const Options& options) : out_(out), options_(options) {}

    void only_in(const DecodedRecord& record, const std::string& path) {
        found_ = true;
        if (options_.json) {
            Json line{{"kind", record.kind}, {"record", record.number}, {"only_in", path}};
            out_ << line_of(line) << '\n';
        } else {
            out_ << record_title(record) << ": only in " << path << '\n';
        }
    }

    void part_change(const DecodedRecord& a, const DecodedRecord& b) {
        auto describe = [](const DecodedRecord& r) {
            return r.part ? part_text(r) : std::string("whole record");
        };
        change(a, "length", Json(describe(a)), Json(describe(b)), describe(a), describe(b));
    }

    void field_change(const DecodedRecord& record, const std::string& name, const FieldValue* a,
                      const FieldValue* b) {
        auto json = [&](const FieldValue* f) {
            return f ? value_json(*f, options_) : Json(nullptr);
        };
        auto text = [&](const FieldValue* f) {
            return f ? value_text(*f, options_) : std::string("(no such field)");
        };
        std::string old_text = text(a);
        std::string new_text = text(b);
        if (old_text == new_text) {
            new_text += " (differs)";  // masked passwords of the same length
        }
        change(record, name, json(a), json(b), old_text, new_text);
    }

    bool found() const { return found_; }

  private:
    void change(const DecodedRecord& record, const std::string& name, const Json& old_json,
                const Json& new_json, const std::string& old_text, const std::string& new_text) {
        found_ = true;
        if (options_.json) {
            Json line{{"kind", record.kind},
                      {"record", record.number},
                      {"field", utf8_of_bytes(name)},
                      {"old", old_json},
                      {"new", new_json}};
            out_ << line_of(line) << '\n';
            return;
        }
        if (&record != last_record_) {
            out_ << record_title(record) << '\n';
            last_record_ = &record;
        }
        out_ << "  " << name << ": " << old_text << " -> " << new_text << '\n';
    }

    std::ostream& out_;
    const Options& options_;
    const DecodedRecord* last_record_ = nullptr;
    bool found_ = false;
};

void compare_records(DiffWriter& writer, const DecodedRecord& a, const DecodedRecord& b) {
    if (a.part || b.part) {
        if (a.part != b.part || a.length != b.length) {
            writer.part_change(a, b);
        }
        return;
    }
    for (const FieldValue& old_field : a.fields) {
        const FieldValue* new_field = field_named(b, old_field.name);
        if (new_field == nullptr || !old_field.same_value(*new_field)) {
            writer.field_change(a, old_field.name, &old_field, new_field);
        }
    }
    for (const FieldValue& new_field : b.fields) {
        if (field_named(a, new_field.name) == nullptr) {
            writer.field_change(a, new_field.name, nullptr, &new_field);
        }
    }
}

}  // namespace

std::string value_text(const FieldValue& field, const Options& options) {
    switch (field.type) {
        case FieldValue::Type::integer:
            return std::to_string(field.integer);
        case FieldValue::Type::text:
            return "\"" + escaped(shown_text(field, options)) + "\"";
        case FieldValue::Type::address:
            return address_text(field);
        case FieldValue::Type::numbers:
            return field.numbers.empty() ? "none" : number_ranges(field.numbers);
        case FieldValue::Type::real:
            return number_text(field.real);
        case FieldValue::Type::values:
            return values_text(field);
        case FieldValue::Type::bytes:
            return bytes_text(field.text);
        case FieldValue::Type::missing:
            return "-";
    }
    return "";
}

void write_text(std::ostream& out, const std::string& path, const DecodedFile& file,
                const Options& options) {
    const FileType* type = type_named(file.type);
    out << path << ": " << (type ? type->description : "") << " (" << file.type << "), "
        << file.size << (file.size == 1 ? " byte\n" : " bytes\n");
    for (const DecodedRecord& record : file.records) {
        if (record.part) {
            out << record_title(record) << ": " << part_text(record) << '\n';
            continue;
        }
        out << record_title(record) << '\n';
        for (const FieldValue& field : record.fields) {
            out << "  " << field.name << ": " << value_text(field, options);
            if (!field.note.empty()) {
                out << " (" << field.note << ")";
            }
            out << '\n';
        }
    }
    for (const std::string& problem : file.problems) {
        out << "problem: " << problem << '\n';
    }
}

void write_json(std::ostream& out, const std::string& path, const DecodedFile& file,
                const Options& options) {
    for (const DecodedRecord& record : file.records) {
        Json line = record_start(path, file, record);
        if (record.part) {
            line["part_record"] = Json{{"length", record.length}, {"record_size", record.expected}};
        } else {
            Json fields = Json::object();
            Json notes = Json::object();
            for (const FieldValue& field : record.fields) {
                fields[utf8_of_bytes(field.name)] = value_json(field, options);
                if (!field.note.empty()) {
                    notes[utf8_of_bytes(field.name)] = field.note;
                }
            }
            line["fields"] = std::move(fields);
            if (!notes.empty()) {
                line["notes"] = std::move(notes);
            }
        }
        out << line_of(line) << '\n';
    }
    for (const std::string& problem : file.problems) {
        Json line{{"file", path}, {"type", file.type}, {"problem", problem}};
        out << line_of(line) << '\n';
    }
}

bool write_diff(std::ostream& out, const std::string& path_a, const DecodedFile& a,
                const std::string& path_b, const DecodedFile& b, const Options& options) {
    if (!options.json) {
        out << "--- " << path_a << "\n+++ " << path_b << '\n';
    }
    DiffWriter writer(out, options);
    const auto in_a = records_by_key(a);
    const auto in_b = records_by_key(b);
    for (const DecodedRecord& record : a.records) {
        auto match = in_b.find(RecordKey{record.kind, record.number});
        if (match == in_b.end()) {
            writer.only_in(record, path_a);
        } else {
            compare_records(writer, record, *match->second);
        }
    }
    for (const DecodedRecord& record : b.records) {
        if (in_a.count(RecordKey{record.kind, record.number}) == 0) {
            writer.only_in(record, path_b);
        }
    }
    return writer.found();
}

}  // namespace kvtocvl::dump
