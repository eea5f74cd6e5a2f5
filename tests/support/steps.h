// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

// The echo step's rows of the step table run on their own, as a run runs
// them after the table converters.

#include "app/steps.h"
#include "core/run_context.h"

namespace kvtocvl::testing {

// The rows from the echo step's work records to the passthru table, through
// the run's loop: its carried failures, its stop checks, its release of the
// area list at the end.
[[nodiscard]] inline int run_echo_steps(RunContext& ctx) {
    return run_steps(ctx, steps_from("the echo work records"));
}

}  // namespace kvtocvl::testing
