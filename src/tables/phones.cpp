// The phone number translations: KTRANS.DAT to PHONEX.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#include "tables/phones.h"

#include "core/guard.h"
#include "core/listing.h"
#include "core/table_file.h"
#include "formats/mailer_records.h"
#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

using PhoneList = TableWriter<TRANSLATE_1521>;

// One KAVRIN_TRANSLATE buffer serves the whole input: the lambda takes no record argument and
// finds the current entry in `record`, so it must copy out what it needs before the next read.
// Both numbers are listed from what put_field returns, not from the input fields.
int read_translations(RunContext& ctx, vfs::File& input, const std::string& name,
                      KAVRIN_TRANSLATE& record, PhoneList& phones) {
    return read_each(ctx, input, name, record, [&](std::uint64_t) {
        TRANSLATE_1521* translation = phones.append();
        if (translation == nullptr) {
            ctx.out.print("Could not allocate memory for phoneinfo");
            return 1;
        }
        // "In: %s  Out: %s\n" with the two numbers.
        ListingLine(ctx.out)
            .text("In: ")
            .text(put_field(translation->in, mailer_view(record.RealNumberLen, record.RealNumber)))
            .text("  Out: ")
            .text(put_field(translation->out, mailer_view(record.TranNumberLen, record.TranNumber)))
            .text("\n")
            .print();
        return 0;
    });
}

}  // namespace

int read_phones(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        Owned<KAVRIN_TRANSLATE> record = allocate_zeroed<KAVRIN_TRANSLATE>(ctx.memory);
        if (!record) {
            return 1;
        }
        const std::string& input_name = ctx.file_names[FileId::ktrans_dat];
        ctx.out.print("Reading %s\n", input_name.c_str());
        SizedInput input = open_sized_input(ctx, input_name);
        if (!input.file) {
            return 1;
        }
        // Tested before the writer is made, so an empty input never reaches finish(). The status
        // differs from read_paths, which returns 0 in the same case.
        if (input.length == 0) {
            return 2;
        }
        PhoneList phones(ctx, ctx.file_names[FileId::phonex_dat]);
        if (int status = read_translations(ctx, *input.file, input_name, *record, phones);
            status != 0) {
            // Leaving here skips finish(), the step that puts the finished table in place.
            return status;
        }
        // All entries are in `phones` by now, so the input file and the record buffer are released
        // before the output is finished.
        input.file.reset();
        record.reset();
        return phones.finish("Could not open %s.\n", "Writing phone number translations to %s.\n");
    });
}

}  // namespace kvtocvl
