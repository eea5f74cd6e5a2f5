// The dump program's command line and its run over the files given: each is
// read whole, decoded by its type and shown, or two are compared.

#include "dump/dump.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "dump/render.h"
#include "platform/native_file.h"

namespace kvtocvl::dump {

namespace {

constexpr const char* kProgram = "kvtocvl-dump";

struct CommandLine {
    Options options;
    std::string type;  // empty: from each file's name
    bool diff = false;
    bool help = false;
    std::vector<std::string> files;
};

void write_usage(std::ostream& out) {
    out << "Usage: " << kProgram << " [--json] [--type TYPE] [--show-passwords] FILE...\n"
        << "       " << kProgram << " [--json] [--type TYPE] [--show-passwords] --diff A B\n"
        << "  --json            one JSON object per record (JSON Lines)\n"
        << "  --type TYPE       read the files as TYPE instead of by their names\n"
        << "  --show-passwords  show passwords instead of one * per character\n"
        << "  --diff A B        the records and fields in which B differs from A\n"
        << "Types (a file's name, regardless of case, chooses its type; the users files\n"
        << "need --type):\n";
    for (const FileType& type : file_types()) {
        out << "  " << type.name
            << std::string(16 - std::min<std::size_t>(type.name.size(), 15), ' ')
            << type.description << '\n';
    }
}

std::optional<CommandLine> parse(const std::vector<std::string>& arguments, std::ostream& err) {
    CommandLine line;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_end || argument.empty() || argument[0] != '-' || argument == "-") {
            line.files.push_back(argument);
        } else if (argument == "--") {
            options_end = true;
        } else if (argument == "--json") {
            line.options.json = true;
        } else if (argument == "--show-passwords") {
            line.options.show_passwords = true;
        } else if (argument == "--diff") {
            line.diff = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--type" && i + 1 < arguments.size()) {
            line.type = arguments[++i];
        } else if (argument.rfind("--type=", 0) == 0) {
            line.type = argument.substr(7);
        } else {
            err << kProgram << ": unknown option " << argument << '\n';
            return std::nullopt;
        }
    }
    if (!line.help && line.diff && line.files.size() != 2) {
        err << kProgram << ": --diff compares exactly two files\n";
        return std::nullopt;
    }
    if (!line.help && line.files.empty()) {
        err << kProgram << ": no file given\n";
        return std::nullopt;
    }
    return line;
}

// The whole file, or nothing when it cannot be read (missing, a directory, a
// read error); C streams report these without exceptions.
std::optional<std::vector<u8>> read_whole(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        platform::native::open_stream(platform::native::path_from_utf8(path), "rb"), std::fclose);
    if (!in) {
        return std::nullopt;
    }
    std::vector<u8> bytes;
    u8 buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (std::ferror(in.get()) != 0) {
        return std::nullopt;
    }
    return bytes;
}

const FileType* type_for(const CommandLine& line, const std::string& path, std::ostream& err) {
    if (!line.type.empty()) {
        const FileType* type = type_named(line.type);
        if (type == nullptr) {
            err << kProgram << ": unknown type " << line.type << " (--help lists the types)\n";
        }
        return type;
    }
    const FileType* type = type_of_file(path);
    if (type == nullptr) {
        err << kProgram << ": " << path
            << ": the name does not tell the file's type; give it with --type\n";
    }
    return type;
}

// The file read and decoded, or nothing (with a message) when it cannot be.
std::optional<DecodedFile> load(const CommandLine& line, const std::string& path,
                                std::ostream& err) {
    const FileType* type = type_for(line, path, err);
    if (type == nullptr) {
        return std::nullopt;
    }
    auto bytes = read_whole(path);
    if (!bytes) {
        err << kProgram << ": cannot read " << path << '\n';
        return std::nullopt;
    }
    return decode_file(*type, *bytes);
}

void report_problems(const std::string& path, const DecodedFile& file, std::ostream& err) {
    for (const std::string& problem : file.problems) {
        err << kProgram << ": " << path << ": " << problem << '\n';
    }
}

int show(const CommandLine& line, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const std::string& path : line.files) {
        auto file = load(line, path, err);
        if (!file) {
            status = 1;
            continue;
        }
        if (line.options.json) {
            write_json(out, path, *file, line.options);
        } else {
            write_text(out, path, *file, line.options);
        }
        report_problems(path, *file, err);
        if (!file->problems.empty()) {
            status = 1;
        }
    }
    return status;
}

int compare(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& path_a = line.files[0];
    const std::string& path_b = line.files[1];
    auto a = load(line, path_a, err);
    auto b = load(line, path_b, err);
    if (!a || !b) {
        return 2;
    }
    if (a->type != b->type) {
        err << kProgram << ": " << path_a << " is " << a->type << " and " << path_b << " is "
            << b->type << "; give one type with --type to compare them\n";
        return 2;
    }
    report_problems(path_a, *a, err);
    report_problems(path_b, *b, err);
    return write_diff(out, path_a, *a, path_b, *b, line.options) ? 1 : 0;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    auto line = parse(arguments, err);
    if (!line) {
        write_usage(err);
        return 2;
    }
    if (line->help) {
        write_usage(out);
        return 0;
    }
    return line->diff ? compare(*line, out, err) : show(*line, out, err);
}

}  // namespace

DecodedFile decode_file(const FileType& type, std::span<const u8> bytes) {
    DecodedFile file = type.decode(*type.entry, bytes);
    file.type = std::string(type.name);
    file.size = bytes.size();
    return file;
}

int dump_main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        return run(arguments, out, err);
    } catch (const std::exception& error) {  // out of memory, a failing stream
        err << kProgram << ": " << error.what() << '\n';
        return 2;
    }
}

}  // namespace kvtocvl::dump
