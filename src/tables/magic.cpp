// The magic names: KMAGIC.DAT to MAGICNAM.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#include "tables/magic.h"

#include <memory>
#include <string>

#include "core/guard.h"
#include "core/listing.h"
#include "core/table_file.h"
#include "formats/mailer_records.h"
#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

// Only the first of the mailer's five file names has a place in the board's record.
using MagicList = TableWriter<FREQ_MAGIC_1522>;

int read_magic_names(RunContext& ctx, vfs::File& input, const std::string& name,
                     KAVRIN_FREQ_MAGIC& record, MagicList& names) {
    return read_each(ctx, input, name, record, [&](std::uint64_t) {
        FREQ_MAGIC_1522* magic = names.append();
        if (magic == nullptr) {
            ctx.out.print("Could not allocate memory for pMagic");
            return 1;
        }
        const std::string_view magic_name =
            put_field(magic->magic_name, mailer_view(record.MagicLen, record.Magic));
        const std::string_view real_name =
            put_field(magic->real_name, mailer_view(record.Name1Len, record.Name1));
        const std::string_view password =
            put_field(magic->password, mailer_view(record.PwdLen, record.Pwd));
        // "%-20s %s\n%s\n" with the name, the masked password and the file.
        ListingLine(ctx.out)
            .padded(magic_name, 20)
            .text(" ")
            .masked(password)
            .text("\n")
            .text(real_name)
            .text("\n")
            .print();
        return 0;
    });
}

}  // namespace

int read_magic(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        Owned<KAVRIN_FREQ_MAGIC> record = allocate_zeroed<KAVRIN_FREQ_MAGIC>(ctx.memory);
        if (!record) {
            return 1;
        }
        const std::string& input_name = ctx.file_names[FileId::kmagic_dat];
        ctx.out.print("Reading %s\n", input_name.c_str());
        SizedInput input = open_sized_input(ctx, input_name);
        if (!input.file) {
            return 1;
        }
        if (input.length == 0) {
            return 0;
        }
        ctx.out.print("Magic Name           Password  (wrap) Real Name\n");
        MagicList names(ctx, ctx.file_names[FileId::magicnam_dat]);
        if (int status = read_magic_names(ctx, *input.file, input_name, *record, names);
            status != 0) {
            return status;
        }
        input.file.reset();
        record.reset();
        return names.finish("Could not open %s. Aborting.\n", "Writing magic names to %s.\n");
    });
}

}  // namespace kvtocvl
