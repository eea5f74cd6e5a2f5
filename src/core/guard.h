// guarded: runs a converter body so that no exception leaves it; an
// escaped failure ends the converter with status 1.
// Core layer: uses core, formats and platform.
#pragma once

#include <exception>
#include <new>

#include "core/run_context.h"

namespace kvtocvl {

// Runs a converter body so that no exception leaves it: memory that the
// standard library cannot get (beyond the allocations the converters report
// themselves) ends the converter with status 1.
template <typename Body>
int guarded(RunContext& ctx, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        ctx.out.warn("out of memory");
    } catch (const std::exception& error) {
        ctx.out.warn(error.what());
    }
    return 1;
}

}  // namespace kvtocvl
