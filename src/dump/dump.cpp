// The dump program's command line and its run over the files given: each is
// opened (regular files only), decoded by its type and shown record by
// record, or two are compared side by side.

#include "dump/dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "dump/render.h"
#include "platform/native_file.h"

namespace kvtocvl::dump {

namespace {

constexpr const char* kProgram = "kvtocvl-dump";

// What parse() found. `files` keeps the order of the command line, which compare() relies on to
// tell A from B.
struct CommandLine {
    Options options;
    std::string type;  // empty: from each file's name
    bool diff = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

void write_usage(std::ostream& out) {
    out << "Usage: " << kProgram << " [--json] [--type TYPE] [--show-passwords] FILE...\n"
        << "       " << kProgram << " [--json] [--type TYPE] [--show-passwords] --diff A B\n"
        << "  --json            one JSON object per record (JSON Lines)\n"
        << "  --type TYPE       read the files as TYPE instead of by their names\n"
        << "                    (also --type=TYPE)\n"
        << "  --show-passwords  show passwords instead of one * per character\n"
        << "  --diff A B        the records and fields in which B differs from A\n"
        << "  -h, --help        show this help\n"
        << "  --version         show the version\n"
        << "  --                end of options: every argument after it is a file\n"
        << "Exit status: 0 when every file is sound (with --diff: the files agree), 1 when\n"
        << "a file is missing, damaged or unreadable (with --diff: they differ), 2 for a\n"
        << "wrong command line or files that cannot be compared.\n"
        << "Types (a file's name, regardless of case, chooses its type, a backup's copy\n"
        << "NNNN-NAME's by NAME; the users files need --type):\n";
    for (const FileType& type : file_types()) {
        // Pads the name to a column of 16: a name of 6 characters gets 10 spaces. The cap at 15
        // keeps the subtraction from wrapping below zero and leaves one space after a longer name.
        out << "  " << type.name
            << std::string(16 - std::min<std::size_t>(type.name.size(), 15), ' ')
            << type.description << '\n';
    }
}

// Options and files may be mixed in any order until "--". nullopt means a wrong command line whose
// message is already on `err`; run() then adds the hint and returns 2. The number of files is
// checked after the loop, since --diff may follow its files.
std::optional<CommandLine> parse(const std::vector<std::string>& arguments, std::ostream& err) {
    CommandLine line;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The emptiness test must come before argument[0]. An empty argument and a lone "-" count
        // as file names.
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
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--type") {
            if (i + 1 == arguments.size()) {
                err << kProgram << ": option '--type' requires an argument\n";
                return std::nullopt;
            }
            // Takes the next argument as it is, even one that begins with '-', and steps over it.
            line.type = arguments[++i];
        } else if (argument.rfind("--type=", 0) == 0) {
            // "--type=" has 7 characters. With nothing after them the type is empty, which
            // type_for() takes as choosing by name.
            line.type = argument.substr(7);
        } else {
            err << kProgram << ": unknown option " << argument << '\n';
            return std::nullopt;
        }
    }
    // Help and version need no files, so they skip the checks below. An unknown option before "--"
    // has still been refused by the loop.
    if (line.help || line.version) {
        return line;
    }
    if (line.diff && line.files.size() != 2) {
        err << kProgram << ": --diff compares exactly two files, not " << line.files.size() << '\n';
        return std::nullopt;
    }
    if (line.files.empty()) {
        err << kProgram << ": no file given\n";
        return std::nullopt;
    }
    return line;
}

// A file open for reading, read where its decoder asks; it remembers why a
// read failed.
class FileSource final : public ByteSource {
  public:
    // Takes over the stream and closes it when destroyed. The stream has to stand at offset 0,
    // where position_ starts, or a first read at 0 would take the wrong bytes.
    FileSource(std::FILE* stream, std::uint64_t size) : stream_(stream, std::fclose), size_(size) {}

    std::uint64_t size() const override { return size_; }

    bool read(std::uint64_t offset, std::span<u8> into) override {
        // Seeks only when the offset is not where the last read ended: after 128 bytes read at 0,
        // a read at 128 goes straight on, while one at 0 seeks.
        if (offset != position_ && !platform::native::seek(stream_.get(), offset)) {
            return fail(std::strerror(errno));
        }
        position_ = offset;
        const std::size_t got = std::fread(into.data(), 1, into.size(), stream_.get());
        position_ += got;
        if (got == into.size()) {
            return true;
        }
        // fread() gives a short count both for an error and at the end of the file; ferror() tells
        // them apart so that the right reason is kept.
        return fail(std::ferror(stream_.get()) != 0 ? std::strerror(errno)
                                                    : "the file became shorter while it was read");
    }

    const std::string& failure() const { return failure_; }

  private:
    bool fail(std::string reason) {
        failure_ = std::move(reason);
        return false;
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::string failure_;
};

// The file opened, or nothing (with a message) when it is not a regular file
// or cannot be opened.
std::unique_ptr<FileSource> open_file(const std::string& path, std::ostream& err) {
    // Tells the two kinds of failure apart: text here says what the path is instead of a regular
    // file, and if it stays empty the reason is taken from errno.
    std::string not_regular;
    std::FILE* stream =
        platform::native::open_regular_file(platform::native::path_from_utf8(path), not_regular);
    if (stream == nullptr) {
        err << kProgram << ": cannot read " << path << ": "
            << (not_regular.empty() ? std::string(std::strerror(errno))
                                    : "it is " + not_regular + ", not a file")
            << '\n';
        return nullptr;
    }
    std::optional<std::uint64_t> size = platform::native::stream_size(stream);
    if (!size) {
        err << kProgram << ": cannot read " << path << ": " << std::strerror(errno) << '\n';
        // No FileSource owns the stream yet, so it is closed by hand, and only after errno has
        // been used, since fclose() may change it.
        std::fclose(stream);
        return nullptr;
    }
    return std::make_unique<FileSource>(stream, *size);
}

// A type from --type applies to every file and wins over the name. nullptr means that no type was
// found and the message is already written.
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

// Members are destroyed in reverse order, so the cursor goes before the source it was made from;
// keep `records` after `source`. The source lives on the heap, so moving an Input leaves its
// address unchanged.
struct Input {
    const FileType* type = nullptr;
    std::unique_ptr<FileSource> source;
    std::unique_ptr<RecordCursor> records;
};

// The file's type, the file opened and its decoder ready; nothing (with a
// message) when one of them cannot be had.
std::optional<Input> open_input(const CommandLine& line, const std::string& path,
                                std::ostream& err) {
    Input input;
    input.type = type_for(line, path, err);
    if (input.type == nullptr) {
        return std::nullopt;
    }
    input.source = open_file(path, err);
    if (!input.source) {
        return std::nullopt;
    }
    input.records = decode(*input.type, *input.source);
    return input;
}

void write_records(std::ostream& out, const std::string& path, const FileType& type,
                   std::uint64_t size, RecordCursor& records, const Options& options) {
    FileWriter writer(out, path, type, size, options);
    DecodedRecord record;
    while (records.next(record)) {
        writer.record(record);
    }
    // The problems are asked for only after the loop, when the cursor has no more records to give.
    writer.finish(records.problems());
}

// After the last record: a read that failed and the file's problems, on
// standard error. False when there was either.
bool report_problems(const std::string& path, const Input& input, std::ostream& err) {
    if (input.records->read_failed()) {
        err << kProgram << ": cannot read " << path << ": " << input.source->failure() << '\n';
    }
    for (const std::string& problem : input.records->problems()) {
        err << kProgram << ": " << path << ": " << problem << '\n';
    }
    return !input.records->read_failed() && input.records->problems().empty();
}

// Goes through every file: one that cannot be opened or has problems sets the status to 1, and the
// rest are still shown.
int show(const CommandLine& line, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const std::string& path : line.files) {
        std::optional<Input> input = open_input(line, path, err);
        if (!input) {
            status = 1;
            continue;
        }
        write_records(out, path, *input->type, input->source->size(), *input->records,
                      line.options);
        if (!report_problems(path, *input, err)) {
            status = 1;
        }
    }
    return status;
}

int compare(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& path_a = line.files[0];
    const std::string& path_b = line.files[1];
    // Both types are looked up before either is tested, so both messages appear when both fail,
    // and a mismatch is told before a file is opened.
    const FileType* type_a = type_for(line, path_a, err);
    const FileType* type_b = type_for(line, path_b, err);
    if (type_a == nullptr || type_b == nullptr) {
        return 2;
    }
    // This compares addresses, so the lookups must return the same object for the same type.
    if (type_a != type_b) {
        err << kProgram << ": " << path_a << " is " << type_a->name << " and " << path_b << " is "
            << type_b->name << "; give one type with --type to compare them\n";
        return 2;
    }
    std::optional<Input> a = open_input(line, path_a, err);
    std::optional<Input> b = open_input(line, path_b, err);
    if (!a || !b) {
        return 2;
    }
    const bool differ = write_diff(out, path_a, *a->records, path_b, *b->records, line.options);
    report_problems(path_a, *a, err);
    report_problems(path_b, *b, err);
    // A failed read outranks the result of the comparison. Other problems are reported above but
    // leave the status to `differ`.
    if (a->records->read_failed() || b->records->read_failed()) {
        return 2;  // not compared to the end
    }
    return differ ? 1 : 0;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    auto line = parse(arguments, err);
    if (!line) {
        err << "Try '" << kProgram << " --help' for more information.\n";
        return 2;
    }
    if (line->help) {
        write_usage(out);
        return 0;
    }
    if (line->version) {
        out << kProgram << " " << KVTOCVL_VERSION << '\n';
        return 0;
    }
    return line->diff ? compare(*line, out, err) : show(*line, out, err);
}

}  // namespace

// Shows a file already in memory, with "-" in place of its path. The records are written before
// the result is known, so `out` may hold output even when a failed read or a problem makes it
// false.
bool show_bytes(std::ostream& out, const FileType& type, std::span<const u8> bytes,
                const Options& options) {
    BufferSource source(bytes);
    std::unique_ptr<RecordCursor> records = decode(type, source);
    write_records(out, "-", type, source.size(), *records, options);
    return !records->read_failed() && records->problems().empty();
}

// Returns what write_diff() returns: true for a difference, as compare() uses it. The names "a"
// and "b" take the place of the paths.
bool diff_bytes(std::ostream& out, const FileType& type, std::span<const u8> a,
                std::span<const u8> b, const Options& options) {
    BufferSource source_a(a);
    BufferSource source_b(b);
    std::unique_ptr<RecordCursor> records_a = decode(type, source_a);
    std::unique_ptr<RecordCursor> records_b = decode(type, source_b);
    return write_diff(out, "a", *records_a, "b", *records_b, options);
}

// Turns an exception thrown by run() into a message and status 1.
int dump_main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    int status = 0;
    try {
        status = run(arguments, out, err);
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        err << kProgram << ": " << error.what() << '\n';
        return 1;
    } catch (...) {
        err << kProgram << ": an unexpected failure\n";
        return 1;
    }
    // Buffered output may fail only when it is flushed, so the stream is tested after that; a
    // failed write gives 1 whatever run() returned.
    out.flush();
    if (!out) {
        err << kProgram << ": cannot write the output\n";
        return 1;
    }
    return status;
}

}  // namespace kvtocvl::dump
