// Fuzz target: the whole run (board discovery, the repair of a cut-short
// run, every converter) on a board held in memory, packed into the input.
// Its first byte makes that allocation fail (0: none). Checks that the run
// frees what it allocates, closes what it opens, writes no file but its
// tables, the conference types and the user files, leaves whole tables, no
// journal after a success, warnings one "kvtocvl: " line each, and that a
// second run adds no user the first one added.
// Fuzz targets: may use every layer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "core/memory.h"
#include "core/run_context.h"
#include "formats/board_records.h"
#include "formats/record_fields.h"
#include "fuzz/invariant.h"
#include "fuzz/memory_file_system.h"
#include "platform/console.h"
#include "users/user_journal.h"

namespace kvtocvl::fuzzing {
namespace {

struct Table {
    const char* name;
    std::size_t record_size;
};
constexpr Table kTables[] = {
    {"PHONEX.DAT", sizeof(TRANSLATE_1521)},    {"FREQPATH.DAT", sizeof(FREQ_PATH_1522)},
    {"MAGICNAM.DAT", sizeof(FREQ_MAGIC_1522)}, {"NODELIST.DAT", sizeof(NODELIST_1521)},
    {"ORIGINS.DAT", sizeof(ORIGIN_1522)},      {"AKAS.DAT", sizeof(THIS_ADDRESS_1522)},
    {"AREAS.DAT", sizeof(AREA_STRUCT_1522)},   {"AREAS.IDX", sizeof(AREA_INDEX_ENTRY)},
};

// The files a run may change, by key, as the board's paths name them.
struct Targets {
    std::set<std::string> tables;      // with their record sizes checked
    std::set<std::string> user_files;  // users, users information, index
    std::set<std::string> others;      // the .ADD file, the journal
    std::string journal;
    std::map<std::string, std::size_t> record_size;
};

Targets targets_of(const RunContext& ctx, const MemoryFileSystem& fs) {
    Targets targets;
    if (ctx.fcvl_path.empty()) {
        return targets;
    }
    for (const Table& table : kTables) {
        std::string key = fs.key_of(ctx.fcvl_path + table.name);
        targets.tables.insert(key);
        targets.record_size[key] = table.record_size;
    }
    for (const std::string& name :
         {ctx.user_path, ctx.userinf_path, ctx.cvlndx_path + "CVLNDX.Z"}) {
        targets.user_files.insert(fs.key_of(name));
    }
    targets.journal = fs.key_of(user_journal_name(ctx));
    targets.others = {fs.key_of(ctx.cnames_path + ".ADD"), targets.journal};
    return targets;
}

// The passthru table is named by the passthrough directory CVLFIDO.CFG gives,
// followed directly by PTARS.DAT (without a backslash between when the
// directory has none at its end).
bool is_passthru_table(const std::string& key) {
    const std::string name = "PTARS.DAT";
    return key.size() >= name.size() &&
           key.compare(key.size() - name.size(), name.size(), name) == 0;
}

struct Outcome {
    int status = 0;
    Targets targets;
};

Outcome run_once(MemoryFileSystem& fs, std::size_t failing_allocation) {
    fs.forget_changes();
    platform::Console console;
    Memory memory;
    Outcome outcome;
    {
        RunContext ctx(fs, console, memory);
        if (failing_allocation != 0) {
            memory.fail_at(failing_allocation);
        }
        outcome.status = run(ctx, "C:\\KAVRIN");
        cleanup(ctx);
        outcome.targets = targets_of(ctx, fs);
    }
    if (std::getenv("KVTOCVL_FUZZ_SHOW") != nullptr) {  // to see what a seed reaches
        std::fprintf(stderr, "%s%sstatus %d\n", console.output().c_str(), console.errors().c_str(),
                     outcome.status);
    }
    require(outcome.status == 0 || outcome.status == 1 || outcome.status == 2,
            "the status is 0, 1 or 2, not " + std::to_string(outcome.status));
    require(memory.live_blocks() == 0, "every block allocated is released");
    require(fs.open_files() == 0, "every file opened is closed");
    require(lines_begin_with(console.errors(), "kvtocvl: "),
            "standard error is lines beginning with \"kvtocvl: \": " + console.errors());

    const Targets& t = outcome.targets;
    for (const std::string& key : fs.changed()) {
        bool allowed = t.tables.count(key) != 0 || t.user_files.count(key) != 0 ||
                       t.others.count(key) != 0 || is_passthru_table(key);
        require(allowed, "no file but the tables, the .ADD and the user files changes: " + key);
        bool only_a_table = t.user_files.count(key) == 0 && t.others.count(key) == 0;
        auto file = fs.files().find(key);
        if (only_a_table && t.tables.count(key) != 0 && file != fs.files().end()) {
            const std::string& bytes = *file->second;
            require(bytes.size() >= 2 && bytes[0] == 3 && bytes[1] == 0,
                    "a table begins with the version word 3: " + key);
            require((bytes.size() - 2) % t.record_size.at(key) == 0,
                    "a table holds whole records: " + key);
        }
    }
    if (outcome.status == 0 && !t.journal.empty()) {
        require(fs.files().count(t.journal) == 0, "a run that ends 0 leaves no journal");
    }
    return outcome;
}

// The three user files are three files, none of them a table, the .ADD, the
// journal or a mailer file: then a second run finds every link it added.
bool user_files_stand_apart(const Targets& t) {
    if (t.user_files.size() != 3) {
        return false;
    }
    for (const std::string& key : t.user_files) {
        if (key.empty() || t.tables.count(key) != 0 || t.others.count(key) != 0 ||
            is_passthru_table(key) || key.rfind("C:\\KAVRIN\\", 0) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace kvtocvl::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvtocvl::fuzzing;
    if (size == 0) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    MemoryFileSystem fs("C:\\CVL");
    for (PackedFile& file : unpack_board(input.substr(1))) {
        fs.add(file.dos_name, std::move(file.bytes));
    }
    Outcome first = run_once(fs, static_cast<unsigned char>(input[0]));
    if (first.status != 0 || !user_files_stand_apart(first.targets)) {
        return 0;
    }
    std::map<std::string, std::string> users_before;
    for (const std::string& key : first.targets.user_files) {
        users_before[key] = fs.bytes_of(key).value_or("<none>");
    }
    Outcome second = run_once(fs, 0);
    for (const auto& [key, bytes] : users_before) {
        require(fs.bytes_of(key).value_or("<none>") == bytes,
                "a second run adds no user to " + key);
    }
    (void)second;
    return 0;
}
