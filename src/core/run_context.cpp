// The run context and cleanup, which releases whatever a converter that
// stopped early left behind.
// Core layer: uses core, formats and platform.
#include "core/run_context.h"

namespace kvtocvl {

RunContext::RunContext(platform::FileSystem& file_system, platform::Console& console,
                       Memory& memory_source)
    : fs(file_system),
      out(console),
      memory(memory_source),
      phone_list(memory_source),
      freq2_list(memory_source),
      magic2_list(memory_source),
      aka2_list(memory_source),
      nodelist_list(memory_source),
      area2_list(memory_source),
      fidoaddress_list(memory_source),
      highlmr_list(memory_source) {}

RunContext::~RunContext() {
    cleanup(*this);
}

void release_origins(RunContext& ctx) {
    while (ctx.total_origin > 0) {
        --ctx.total_origin;
        ctx.pOrigin_1522[ctx.total_origin].reset();
    }
}

void cleanup(RunContext& ctx) {
    ctx.phone_list.release();
    ctx.freq2_list.release();
    ctx.magic2_list.release();
    ctx.aka2_list.release();
    ctx.nodelist_list.release();
    ctx.area2_list.release();
    ctx.fidoaddress_list.release();
    ctx.highlmr_list.release();
    release_origins(ctx);
}

}  // namespace kvtocvl
