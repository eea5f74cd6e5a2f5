// The step table: every step of a run, in the order of the listing, with
// what it reads and writes, and the one loop that runs it.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/run_context.h"
#include "formats/file_registry.h"

namespace kvtocvl {

// What a failed step does to the run.
enum class OnFailure {
    ends_run,  // no later step runs; its status is the run's
    carried,   // the later steps still run; the run ends with 1 after the last
};

// Files by their entries in the registry of the files.
class Files {
  public:
    constexpr Files() = default;
    constexpr Files(std::initializer_list<FileId> ids) : count_(ids.size()) {
        if (ids.size() > ids_.size()) {
            throw "a step names more files than Files holds";  // refused when compiled
        }
        std::copy(ids.begin(), ids.end(), ids_.begin());
    }

    constexpr const FileId* begin() const { return ids_.data(); }
    constexpr const FileId* end() const { return ids_.data() + count_; }

  private:
    std::array<FileId, 5> ids_{};
    std::size_t count_ = 0;
};

struct Step {
    // In the stop report and the failure warning: "in the AKA table".
    std::string_view name{};
    // Its status: 0, or 1 (2 for an empty KTRANS.DAT) after its message.
    int (*run)(RunContext& ctx);
    OnFailure on_failure = OnFailure::ends_run;
    Files reads{};
    Files writes{};  // replaced whole, or changed in place (.ADD and the user files)
    // What it takes from the steps before it, beyond the board's paths and
    // the version word.
    std::string_view takes{};
    // When set and true, the step does not run.
    bool (*skipped)(const RunContext& ctx) = nullptr;
    // When set: what the step had done when a stop came during it.
    std::string (*progress)(const RunContext& ctx) = nullptr;
};

// Every step of the run, in the order they run.
std::span<const Step> steps();

// The steps from the one named `name` to the last; empty when none is so
// named.
std::span<const Step> steps_from(std::string_view name);

// Runs `rows` in order, each so that no exception leaves it (one that does
// fails the row with status 1 and a line on standard error). A stop asked for is looked at before
// the first and after every row: it ends the run there with one line on standard error. The first
// failure of an ends_run row ends the run with its status; a carried failure is warned about and
// makes the run end with 1 once the last row is done. What the rows handed on (the area list, the
// origin table, the echo state) is released at the end.
[[nodiscard]] int run_steps(RunContext& ctx, std::span<const Step> rows);

}  // namespace kvtocvl
