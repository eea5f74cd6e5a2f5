// The run context and cleanup, which releases whatever a converter that
// stopped early left behind.
// Core layer: uses core, formats and platform.
#include "core/run_context.h"

namespace kvtocvl {

RunContext::RunContext(vfs::FileSystem& file_system, platform::Console& console,
                       Memory& memory_source)
    : fs(file_system),
      own_fs(&file_system),
      out(console),
      memory(memory_source),
      area2_list(memory_source) {}

void release_origins(RunContext& ctx) {
    while (ctx.total_origin > 0) {
        --ctx.total_origin;
        ctx.pOrigin_1522[ctx.total_origin].reset();
    }
}

const AreaIndex& area_index(RunContext& ctx) {
    std::optional<AreaIndex>& index = ctx.echo.areas_by_number;
    if (!index) {
        index.emplace(ctx.area2_list);
    }
    return *index;
}

void cleanup(RunContext& ctx) {
    ctx.area2_list.release();
    release_origins(ctx);
    ctx.echo = EchoState{};
}

}  // namespace kvtocvl
