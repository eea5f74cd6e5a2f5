// The link users: one board user per link of KECHOASN.DAT, appended to
// USERS, USERS.INF and CVLNDX.Z whole or not at all.
// Users layer: uses core (run context, area index), formats and platform.
#include "users/links.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/address_table.h"
#include "core/area_index.h"
#include "core/guard.h"
#include "core/interruption.h"
#include "core/link_digest.h"
#include "core/record_blocks.h"
#include "formats/fidoadr.h"
#include "formats/mailer_records.h"
#include "formats/text_fields.h"
#include "formats/user_records.h"
#include "platform/ascii.h"
#include "users/registration.h"
#include "users/user_files.h"
#include "vfs/record_io.h"

namespace kvtocvl {

namespace {

using vfs::File;
using vfs::OpenMode;

struct WorkBuffers {
    Owned<FIDOADR> stFido;
    Owned<rectype> stRecord;
    Owned<addresstype> stAddress;
    Owned<passwordtype> stPassword;
    Owned<callerstattype> stCallerstat;
    Owned<notestype> stNotes;
    Owned<accounttype> stAccount;
    Owned<qwkconfigtype> stQwkconfig;
    Owned<verifytype> stVerify;
    Owned<aliastype> stAlias;
    Owned<apptype> stApp;
    Owned<KAVRIN_USER> stKV_User;  // taken as before; the links are used where read
    Owned<USERDAT> stCVLUser;
    Owned<CVLNDX> stUserndx;
    Owned<hdrtype> stInfoheader;
};

// A work buffer, filled; its message prints its size unless told otherwise.
template <typename T>
bool allocate_work(RunContext& ctx, Owned<T>& buffer, const char* name, void (*fill)(T&) = nullptr,
                   int printed_size = static_cast<int>(sizeof(T))) {
    buffer = allocate_zeroed<T>(ctx.memory);
    if (!buffer) {
        ctx.out.print("Could not allocate memory for %s (%d bytes).\n", name, printed_size);
        return false;
    }
    if (fill != nullptr) {
        fill(*buffer);
    }
    return true;
}

void fill_record(rectype& record) {
    fill_spaces(record.Name);
    record.MsgsRead = 0;
    record.MsgsLeft = 0;
}

void fill_address(addresstype& address) {
    fill_spaces(address.Street[0]);
    fill_spaces(address.Street[1]);
    fill_spaces(address.City);
    fill_spaces(address.State);
    fill_spaces(address.Zip);
    fill_spaces(address.Country);
}

void fill_password(passwordtype& password) {
    for (auto& previous : password.Previous) {
        fill_spaces(previous);
    }
}

void fill_notes(notestype& notes) {
    for (auto& line : notes.Line) {
        fill_spaces(line);
    }
}

void fill_account(accounttype& account) {
    for (le_double* amount :
         {&account.StartingBalance, &account.StartThisSession, &account.DebitCall,
          &account.DebitTime, &account.DebitMsgRead, &account.DebitMsgReadCapture,
          &account.DebitMsgWrite, &account.DebitMsgWriteEchoed, &account.DebitMsgWritePrivate,
          &account.DebitDownloadFile, &account.DebitDownloadBytes, &account.DebitGroupChat,
          &account.DebitTPU, &account.DebitSpecial, &account.CreditUploadFile,
          &account.CreditUploadBytes, &account.CreditSpecial}) {
        *amount = 0.0;
    }
    account.DropSecLevel = 10;
}

void fill_verify(verifytype& verify) {
    fill_spaces(verify.Name);
}
void fill_alias(aliastype& alias) {
    fill_spaces(alias.Alias);
}

// The DOS tool printed 12 for stFido, whose record is 8 bytes; the message
// keeps its text. Every other buffer's message prints the buffer's size.
constexpr int kPrintedFidoSize = 12;

bool allocate_work_buffers(RunContext& ctx, WorkBuffers& b) {
    return allocate_work<FIDOADR>(ctx, b.stFido, "stFido", nullptr, kPrintedFidoSize) &&
           allocate_work(ctx, b.stRecord, "stRecord", fill_record) &&
           allocate_work(ctx, b.stAddress, "stAddress", fill_address) &&
           allocate_work(ctx, b.stPassword, "stPassword", fill_password) &&
           allocate_work(ctx, b.stCallerstat, "stCallerstat") &&
           allocate_work(ctx, b.stNotes, "stNotes", fill_notes) &&
           allocate_work(ctx, b.stAccount, "stAccount", fill_account) &&
           allocate_work(ctx, b.stQwkconfig, "stQwkconfig") &&
           allocate_work(ctx, b.stVerify, "stVerify", fill_verify) &&
           allocate_work(ctx, b.stAlias, "stAlias", fill_alias) &&
           allocate_work(ctx, b.stApp, "stApp") && allocate_work(ctx, b.stKV_User, "stKV_User") &&
           allocate_work(ctx, b.stCVLUser, "stCVLUser") &&
           allocate_work(ctx, b.stUserndx, "stUserndx") &&
           allocate_work(ctx, b.stInfoheader, "stInfoheader");
}

// A text of exactly the field's size, without terminator.
template <std::size_t N, std::size_t M>
void put_text(char (&field)[N], const char (&text)[M]) {
    static_assert(M == N + 1, "the text must fill the field exactly");
    std::memcpy(field, text, N);
}

// The record every link user starts from.
void set_new_user(USERDAT& user) {
    user = USERDAT{};
    fill_spaces(user.Name);
    fill_spaces(user.City);
    fill_spaces(user.Password);
    fill_spaces(user.BDPhone);
    fill_spaces(user.HVPhone);
    put_text(user.LastDateOn, "000000");
    put_text(user.LastTimeon, "00:00");
    user.ExpertMode = 'N';
    user.Xfer_protocol = 'N';
    user.Flags1 = 0x22;
    put_text(user.LastDirScan, "000000");
    user.Security = 10;
    user.PageLength = 24;
    fill_spaces(user.Comment1);
    fill_spaces(user.Comment2);
    put_text(user.ExpireDate, "000000");
    user.ExpireSecurity = 10;
    user.DeleteUser = 'N';
}

// A password over the start of its space-filled field, then every a to z of
// the field in capitals.
template <std::size_t N, std::size_t M>
void put_password(char (&field)[N], u8 length, const char (&password)[M]) {
    overlay_field(field, mailer_view(length, password));
    platform::to_ascii_upper(field, N);
}

// The address whose link user is named exactly `name` (the whole 25
// characters, as the name check compares them), or nullopt when no link
// user can have that name: a link's name is its address in one spelling, so
// an index name equals it exactly when it is that spelling of an address.
// Names are kept and compared by their addresses, without a string each.
std::optional<std::uint64_t> address_named(const char (&name)[kUserNameLength]) {
    if (std::memcmp(name, kFidoNamePrefix.data(), kFidoNamePrefix.size()) != 0) {
        return std::nullopt;
    }
    const std::size_t prefix = kFidoNamePrefix.size();
    FIDOADR address = fidoadr_split(std::string_view(name + prefix, kUserNameLength - prefix));
    char spelt[kUserNameLength];
    fill_spaces(spelt);
    LinkNameText text;
    overlay_field(spelt, fidoadr_merge(address, text));
    if (std::memcmp(spelt, name, kUserNameLength) != 0) {
        return std::nullopt;
    }
    return address_key(address);
}

// The length of a link's name, without making it.
std::size_t name_length(const FIDOADR& address) {
    auto digits = [](unsigned value) {
        return value >= 10000 ? 5u : value >= 1000 ? 4u : value >= 100 ? 3u : value >= 10 ? 2u : 1u;
    };
    std::size_t length = kFidoNamePrefix.size() + digits(address.zone) + 1 + digits(address.net) +
                         1 + digits(address.node);
    return address.point != 0 ? length + 1 + digits(address.point) : length;
}

// How a link fares: added, or refused for a name too long, a name known
// already, or a users file with no record number left.
enum class Verdict : std::uint8_t { add, name_too_long, duplicate, users_file_full };

// Collects written bytes in memory.
class BlockFile : public File {
  public:
    Result<std::size_t> read(void*, std::size_t) override { return std::size_t{0}; }
    Status write(const void* source, std::size_t count) override {
        const auto* start = static_cast<const unsigned char*>(source);
        bytes.insert(bytes.end(), start, start + count);
        return {};
    }
    Status seek(std::uint64_t) override { return fail("a block is written only in order"); }
    Result<std::uint64_t> length() override { return std::uint64_t{bytes.size()}; }
    Status truncate(std::uint64_t) override { return fail("a block is written only in order"); }
    Status finish() override { return {}; }

    std::vector<unsigned char> bytes;
};

// The application part of a users-information record is held for the run up
// to this size; a larger one can only come from a damaged header.
constexpr std::uint64_t kLargestHeldApplicationPart = std::uint64_t{16} << 20;

// After a link: on with the next one, or the link users end here.
enum class LinkResult { next, stop };

class LinkUsers {
  public:
    explicit LinkUsers(RunContext& ctx)
        : ctx_(ctx), areas_(area_index(ctx)), extended_(ctx.memory) {}

    int run() {
        if (!allocate_work_buffers(ctx_, b_)) {
            return 1;
        }
        if (!prepare()) {
            return 1;
        }
        Result<std::uint64_t> links = vfs::record_count<KAVRIN_USER>(*kvassign_);
        if (!links) {
            warn_unread(links.failure(), kvassign_name(), "no link user added");
            return 1;
        }
        if (!appends_fit(*links)) {
            return 1;
        }
        link_count_ = *links;
        if (!take_digest()) {
            return 1;
        }
        user_files_.emplace(ctx_, UserFiles::Names{ctx_.userinf_path, ctx_.user_path, index_name()},
                            UserFiles::Sizes{info_record_size(), sizeof(USERDAT), sizeof(CVLNDX)},
                            ctx_.echo.user_append_block_bytes);
        // Between two links the three files hold whole links: a stop asked
        // for meanwhile is taken there.
        for (link_ = 0; link_ < *links; ++link_) {
            if (stop_requested() || add_link() == LinkResult::stop) {
                (void)user_files_->close();
                return 1;
            }
        }
        return user_files_->close() ? 0 : 1;
    }

  private:
    const std::string& kvassign_name() const { return ctx_.file_names[FileId::kechoasn_dat]; }

    void warn_unread(const Failure& failure, const std::string& name, const char* consequence) {
        const std::string& reason = failure.reason;
        ctx_.out.warn("could not read " + name + ": " +
                      (reason.empty() ? std::string("input/output error") : reason) + "; " +
                      consequence);
    }

    // The bytes one link user's information record takes, as
    // write_info_record() lays it out: the template, then the application
    // part. Both are fixed once prepare() has read the header.
    std::uint64_t info_record_size() {
        return info_template().bytes.size() + application_part_size(layout_);
    }

    // Every link could become a user: when their records cannot fit in the
    // free space of the file system holding the user files, nothing is
    // appended. A damaged header that asks for huge records ends here too.
    bool appends_fit(std::uint64_t links) {
        if (links == 0) {
            return true;
        }
        Result<std::uint64_t> free = ctx_.fs.free_space(ctx_.userinf_path);
        if (!free) {
            // The appends themselves report a full disk.
            ctx_.out.warn(free.reason() +
                          "; the link users are added without knowing whether they fit");
            return true;
        }
        const std::uint64_t record = info_record_size();
        const std::uint64_t per_link = record + sizeof(USERDAT) + sizeof(CVLNDX);
        if (per_link > *free / links) {
            ctx_.out.warn(std::to_string(links) + " link users of " + std::to_string(per_link) +
                          " bytes each (" + std::to_string(record) + " in " + ctx_.userinf_path +
                          ") do not fit in the " + std::to_string(*free) +
                          " bytes free; no link user added");
            return false;
        }
        return true;
    }

    bool prepare() {
        if (!count_users() || !index_ends_on_an_entry()) {
            return false;
        }
        Result<std::unique_ptr<File>> opened = ctx_.fs.open(ctx_.userinf_path, OpenMode::read);
        if (!opened) {
            ctx_.out.warn("cannot open " + ctx_.userinf_path + "; no link user added");
            ctx_.out.warn(opened.reason());
            return false;
        }
        std::unique_ptr<File> info = *std::move(opened);
        if (Status read = vfs::read_record(*info, *b_.stInfoheader); !read) {
            warn_unread(read.failure(), ctx_.userinf_path, "no link user added");
            return false;
        }
        layout_ = layout_for(b_.stInfoheader->NumOfConf);
        if (!build_extended_registration(layout_, extended_)) {
            ctx_.out.warn("out of memory for the last-message-read values; no link user added");
            return false;
        }
        if (Status read = read_descriptors(*info, b_.stInfoheader->NumOfApps, *b_.stApp, layout_);
            !read) {
            warn_unread(read.failure(), ctx_.userinf_path, "no link user added");
            return false;
        }
        info.reset();
        Result<std::unique_ptr<File>> links = ctx_.fs.open(kvassign_name(), OpenMode::read);
        if (!links) {
            ctx_.out.warn("cannot open " + kvassign_name() + "; no link user added");
            ctx_.out.warn(links.reason());
            return false;
        }
        kvassign_ = *std::move(links);
        kvassign_->expect_sequential_reads();
        return true;
    }

    bool count_users() {
        Result<std::unique_ptr<File>> opened = ctx_.fs.open(ctx_.user_path, OpenMode::read);
        if (!opened) {
            ctx_.out.warn("cannot open " + ctx_.user_path + "; no link user added");
            ctx_.out.warn(opened.reason());
            return false;
        }
        std::unique_ptr<File> users = *std::move(opened);
        Result<std::uint64_t> length = users->length();
        if (!length) {
            warn_unread(length.failure(), ctx_.user_path, "no link user added");
            return false;
        }
        // A new user's record must lie at the offset its number gives; after
        // a part record it would not, and the board would read it skewed.
        if (std::uint64_t part = *length % sizeof(USERDAT); part != 0) {
            ctx_.out.warn(ctx_.user_path + " ends in a part record of " + std::to_string(part) +
                          " bytes; no link user added (cut it to " +
                          std::to_string(*length - part) + " bytes first)");
            return false;
        }
        usercount_ = *length / sizeof(USERDAT);
        return true;
    }

    const std::string& index_name() const { return ctx_.file_names[FileId::cvlndx_z]; }

    // A new user's entry must lie where the entries before it end; with a
    // part entry at the end, the numbers the index gives would be off by it.
    // An index that cannot be opened is left to the first name check.
    bool index_ends_on_an_entry() {
        std::unique_ptr<File> index = ctx_.fs.open(index_name(), OpenMode::read).value_or(nullptr);
        if (!index) {
            return true;
        }
        Result<std::uint64_t> length = index->length();
        if (!length) {
            warn_unread(length.failure(), index_name(), "no link user added");
            return false;
        }
        if (std::uint64_t part = *length % sizeof(CVLNDX); part != 0) {
            ctx_.out.warn(index_name() + " ends in a part entry of " + std::to_string(part) +
                          " bytes; no link user added (cut it to " +
                          std::to_string(*length - part) + " bytes first)");
            return false;
        }
        return true;
    }

    // The index's names are read once, at the first name check; the names
    // this run appends join them. Only the names that a link's name can equal
    // are kept, by their addresses.
    bool load_index_names() {
        if (index_names_) {
            return true;
        }
        Result<std::unique_ptr<File>> opened = ctx_.fs.open(index_name(), OpenMode::read);
        if (!opened) {
            ctx_.out.warn("cannot open " + index_name() + "; no further link user added");
            ctx_.out.warn(opened.reason());
            return false;
        }
        std::unique_ptr<File> index = *std::move(opened);
        index->expect_sequential_reads();
        Result<std::uint64_t> entries = vfs::record_count<CVLNDX>(*index);
        if (!entries) {
            warn_unread(entries.failure(), index_name(), "no further link user added");
            return false;
        }
        // Room for the names this run may add.
        AddressTable names(std::min<std::uint64_t>(link_count_, kHighestRecordNumber));
        RecordBlocks<CVLNDX> blocks(*index, *entries);
        for (std::uint64_t i = 0; i < *entries; ++i) {
            if (stop_requested()) {
                return false;  // no link is appended before the names are read
            }
            Result<const CVLNDX*> read = blocks.at(i);
            if (!read) {
                warn_unread(read.failure(), index_name(), "no further link user added");
                return false;
            }
            const CVLNDX* entry = *read;
            *b_.stUserndx = *entry;
            if (std::optional<std::uint64_t> address = address_named(entry->Name)) {
                names.insert(*address);
            }
        }
        index_entries_ = *entries;
        index_names_ = std::move(names);
        return true;
    }

    LinkResult add_link() {
        // Without a digest every link is read in turn; with one, only those
        // that become users, unless the digest holds their details too.
        if (digest_ == nullptr && !read_link()) {
            return LinkResult::stop;
        }
        *b_.stFido = digest_ != nullptr ? address_of_key(digest_->addresses[link_])
                                        : FIDOADR{link_record_->zone, link_record_->net,
                                                  link_record_->node, link_record_->point};
        LinkNameText name_text;
        const std::string_view name = fidoadr_merge(*b_.stFido, name_text);
        write_adding_line(name);
        // The name check reads the index first, but a name too long is
        // refused before it.
        if (name.size() <= kUserNameLength && !load_index_names()) {
            return LinkResult::stop;
        }
        switch (verdict_of_link(*b_.stFido)) {
            case Verdict::name_too_long:
                ctx_.out.write("User name is longer than 25 characters. User not added. \n");
                ++ctx_.report.users_refused_name_too_long;
                return LinkResult::next;
            case Verdict::duplicate:
                ctx_.out.write("Duplicute user. User not added. \n");
                ++ctx_.report.users_refused_duplicate;
                return LinkResult::next;
            case Verdict::users_file_full:
                ctx_.out.write("Users file is full. User not added. \n");
                ++ctx_.report.users_refused_file_full;
                return LinkResult::stop;
            case Verdict::add:
                break;
        }
        if (digest_ != nullptr && !digest_->has_details && !read_link()) {
            return LinkResult::stop;
        }
        // The records are made only for a link that becomes a user.
        const LinkPasswords passwords = link_details();
        USERDAT& user = *b_.stCVLUser;
        reset_highlmr(extended_);
        b_.stUserndx->RecNum = 0;
        set_new_user(user);
        overlay_field(user.Name, name);
        fill_record(*b_.stRecord);
        overlay_field(b_.stRecord->Name, name);
        fill_spaces(b_.stUserndx->Name);
        overlay_field(b_.stUserndx->Name, name);
        put_password(user.Password, passwords.SessionPwdLen, passwords.SessionPwd);
        put_password(user.Comment1, passwords.AreaFixPwdLen, passwords.AreaFixPwd);
        put_password(user.Comment2, passwords.PacketPwdLen, passwords.PacketPwd);
        clear_flags(extended_);
        return append_user(name) ? LinkResult::next : LinkResult::stop;
    }

    // The current link's passwords, and its areas in the area list into
    // carried_: from the digest's details, else from its record.
    LinkPasswords link_details() {
        if (digest_ != nullptr && digest_->has_details) {
            carried_ = digest_->areas_of(static_cast<std::size_t>(link_));
            return digest_->passwords[static_cast<std::size_t>(link_)];
        }
        extended_.link_areas.clear();
        listed_.select(link_record_->selected_conferences, extended_.link_areas);
        carried_ = extended_.link_areas;
        return passwords_of(*link_record_);
    }

    // "Adding %s to USER and USER.INF.\n", put together without a format
    // and handed over whole: there is one for every link.
    void write_adding_line(std::string_view name) {
        constexpr std::string_view kBefore = "Adding ";
        constexpr std::string_view kAfter = " to USER and USER.INF.\n";
        std::array<char, kBefore.size() + kLongestLinkName + kAfter.size()> line;
        char* end = std::copy(kBefore.begin(), kBefore.end(), line.data());
        end = std::copy(name.begin(), name.begin() + std::min(name.size(), kLongestLinkName), end);
        end = std::copy(kAfter.begin(), kAfter.end(), end);
        ctx_.out.write(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
    }

    // How the current link fares: as the journal's plan judged it, once
    // there is one, else judged now.
    Verdict verdict_of_link(const FIDOADR& address) {
        if (plan_made_ && link_ >= plan_from_ && link_ - plan_from_ < plan_.size()) {
            return plan_[link_ - plan_from_];
        }
        const std::uint64_t key = address_key(address);
        if (name_length(address) > kUserNameLength) {
            return Verdict::name_too_long;
        }
        if (index_names_->contains(key)) {
            return Verdict::duplicate;
        }
        return usercount_ >= kHighestRecordNumber ? Verdict::users_file_full : Verdict::add;
    }

    // How the link user of `address` fares after `users` users, with the
    // names known so far; a name it adds joins them. The one rule for the
    // links added and for those the journal says are to come.
    Verdict judge(const FIDOADR& address, std::uint64_t users) {
        if (name_length(address) > kUserNameLength) {
            return Verdict::name_too_long;
        }
        if (!index_names_->try_emplace(address_key(address), 0).second) {
            return Verdict::duplicate;
        }
        return users >= kHighestRecordNumber ? Verdict::users_file_full : Verdict::add;
    }

    // The link users this run is about to append, in order, from the one of
    // the current link (`first`) on: the later links are judged as they will
    // be added, from the digest, or read again from KECHOASN.DAT without
    // one, and each later link's verdict is kept for add_link(), so that a
    // link is judged once. Their names join the known names here. A stop
    // asked for meanwhile ends the list there, as it ends the links after
    // this one.
    Result<std::vector<std::string>> planned_users(std::string_view first) {
        std::vector<std::string> users{std::string(first)};
        index_names_->insert(address_key(*b_.stFido));
        std::unique_ptr<File> links;
        std::optional<RecordBlocks<KAVRIN_USER>> records;
        const std::uint64_t next = link_ + 1;
        if (digest_ == nullptr) {
            links = ctx_.fs.open(kvassign_name(), OpenMode::read).value_or(nullptr);
            if (!links) {
                return fail("cannot read " + kvassign_name() + " again for the journal");
            }
            records.emplace(*links, link_count_);
        }
        plan_from_ = next;
        plan_.clear();
        plan_.reserve(static_cast<std::size_t>(link_count_ - next));
        // No more users than the users file has record numbers left for.
        users.reserve(static_cast<std::size_t>(
            std::min(link_count_ - link_,
                     kHighestRecordNumber - std::min(usercount_, kHighestRecordNumber))));
        // The names' table is far larger than the caches: the places of the
        // links a little ahead are fetched while this one is judged.
        constexpr std::uint64_t kAhead = 16;
        for (std::uint64_t i = next; i < link_count_ && !stop_requested(); ++i) {
            FIDOADR address{};
            if (digest_ != nullptr) {
                if (i + kAhead < link_count_) {
                    index_names_->prefetch(digest_->addresses[i + kAhead]);
                }
                address = address_of_key(digest_->addresses[i]);
            } else if (Result<const KAVRIN_USER*> link = records->at(i)) {
                address = FIDOADR{(*link)->zone, (*link)->net, (*link)->node, (*link)->point};
            } else {
                return fail("cannot read " + kvassign_name() +
                            " again for the journal: " + link.reason());
            }
            Verdict verdict = judge(address, usercount_ + users.size());
            plan_.push_back(verdict);
            if (verdict == Verdict::users_file_full) {
                break;
            }
            if (verdict == Verdict::add) {
                users.push_back(fidoadr_merge(address));
            }
        }
        plan_made_ = true;
        return users;
    }

    // The digest of the links: the one an earlier step made of this file,
    // else one made here in a pass of its own. Without one (a file too
    // large to digest) every link is read in turn, and the journal's plan
    // reads the later ones again; without its details, the links that
    // become users are read again. False, before any link, when the pass
    // could not read the file or a stop came during it.
    bool take_digest() {
        records_.emplace(*kvassign_, link_count_);
        if (!find_digest()) {
            return false;
        }
        if (digest_ == nullptr || !digest_->has_details) {
            listed_ = listed_areas(ctx_.area2_list);
        }
        return true;
    }

    bool find_digest() {
        std::optional<LinkDigest>& kept = ctx_.echo.link_digest;
        if (kept && kept->records == link_count_) {
            digest_ = &*kept;
            return true;
        }
        kept.reset();
        LinkDigestBuilder digest(ctx_.area2_list, link_count_, ctx_.echo.most_links_digested,
                                 ctx_.echo.most_link_detail_bytes);
        if (!digest.keeping()) {
            return true;
        }
        for (std::uint64_t i = 0; i < link_count_; ++i) {
            if (stop_requested()) {
                return false;  // nothing is appended before the pass is through
            }
            Result<const KAVRIN_USER*> link = records_->at(i);
            if (!link) {
                warn_unread(link.failure(), kvassign_name(), "no link user added");
                return false;
            }
            digest.add(**link);
        }
        kept = digest.finish();
        digest_ = kept ? &*kept : nullptr;
        return true;
    }

    // The current link's record (link_record_): each in turn, or with a
    // digest without details only those that become users, each of which
    // must be the link the digest says (a user is made of one reading of its
    // link). It is used where it was read, in the block, instead of being
    // copied into stKV_User.
    bool read_link() {
        Result<const KAVRIN_USER*> read = records_->at(link_);
        if (!read) {
            warn_unread(read.failure(), kvassign_name(), "no further link user added");
            return false;
        }
        const KAVRIN_USER* link = *read;
        link_record_ = link;
        if (digest_ != nullptr && address_key(*link) != digest_->addresses[link_]) {
            ctx_.out.warn(kvassign_name() +
                          " changed while the run read it; no further link user added");
            return false;
        }
        return true;
    }

    // Opens the user files and puts the journal in place, before the first append.
    bool open_user_files(std::string_view first) {
        Result<std::vector<std::string>> users = planned_users(first);
        if (!users) {
            ctx_.out.warn(users.reason() + "; no link user added");
            return false;
        }
        Status opened = user_files_->open(
            {sizeof(hdrtype), usercount_ * sizeof(USERDAT), index_entries_ * sizeof(CVLNDX)},
            std::move(*users));
        if (!opened) {
            ctx_.out.warn(opened.reason());
            return false;
        }
        return true;
    }

    // Information file, users file, name index; all three or none.
    bool append_user(std::string_view name) {
        UserFiles& files = *user_files_;
        if (!files.is_open() && !open_user_files(name)) {
            return false;
        }
        LinkGuard guard(files);
        write_info_record(files.information_file());
        b_.stCVLUser->UserInfRec = static_cast<std::uint32_t>(usercount_ + 1);
        b_.stUserndx->RecNum = static_cast<std::uint16_t>(usercount_ + 1);
        // A failed write shows in confirm(): the file took fewer bytes.
        (void)vfs::write_record(files.users_file(), *b_.stCVLUser);
        (void)vfs::write_record(files.name_index(), *b_.stUserndx);
        if (Status whole = files.confirm(); !whole) {
            ctx_.out.warn(whole.reason());
            return false;
        }
        guard.commit();
        ++usercount_;
        if (!plan_made_) {
            index_names_->insert(address_key(*b_.stFido));  // the plan has it
        }
        ++ctx_.report.users_added;
        return true;
    }

    // One users-information record. All but its application part is laid
    // out once in a template whose zero parts stay zero: each link puts in
    // only its record, its flags and the last-message-read values it set,
    // and the template goes out as one block. The application part is the
    // same for every link of the run: it is built once and written as one
    // block too.
    void write_info_record(File& file) {
        register_link(carried_, areas_, layout_.NumAreas, *b_.stCVLUser, extended_);
        InfoTemplate& info = info_template();
        std::memcpy(info.bytes.data(), b_.stRecord.get(), sizeof(rectype));
        for (std::size_t at : info.flags_at) {
            std::copy(extended_.flags.begin(), extended_.flags.end(), info.bytes.begin() + at);
        }
        for (std::uint32_t k : extended_.highlmr_set) {
            const ule32 value(extended_.highlmr[k]);
            std::memcpy(info.highlmr_value(k), &value, sizeof value);
        }
        (void)file.write(info.bytes.data(), info.bytes.size());  // told by confirm()
        for (std::uint32_t k : extended_.highlmr_set) {
            std::memset(info.highlmr_value(k), 0, sizeof(ule32));
        }
        if (const std::vector<unsigned char>* part = application_part()) {
            if (!part->empty()) {
                (void)file.write(part->data(), part->size());
            }
            return;
        }
        write_applications(file);
    }

    // The record, the conference bytes (zero), the flags, the extended
    // conference bytes (zero), the flags again and the extended
    // last-message-read values (zero but while a record is written).
    struct InfoTemplate {
        std::vector<unsigned char> bytes;
        std::array<std::size_t, 2> flags_at{};
        std::size_t highlmr_at = 0;

        // Where the value for conference 40 + k goes.
        unsigned char* highlmr_value(std::uint32_t k) {
            return bytes.data() + highlmr_at + k * sizeof(ule32);
        }
    };

    InfoTemplate& info_template() {
        if (info_template_.bytes.empty()) {
            std::size_t at = sizeof(rectype) + 2 * std::size_t{layout_.ConfByteLen};
            info_template_.flags_at[0] = at;
            at += extended_.flags.size() + layout_.ExtConfLen;
            info_template_.flags_at[1] = at;
            at += extended_.flags.size();
            info_template_.highlmr_at = at;
            at += extended_.highlmr_count * sizeof(ule32);
            info_template_.bytes.assign(at, 0);
        }
        return info_template_;
    }

    void write_applications(File& file) {
        for (const ApplicationSlot& slot : layout_.slots) {
            if (slot.psa != 0) {
                (void)vfs::write_zeros(file, slot.psa);
            } else {
                write_application(file, slot.application);
            }
        }
    }

    // The application part's bytes, made at the first record; nullptr when
    // it is too large to hold (a damaged header), and it is written piece by
    // piece for each record instead.
    const std::vector<unsigned char>* application_part() {
        if (!application_part_) {
            if (application_part_size(layout_) > kLargestHeldApplicationPart) {
                return nullptr;
            }
            BlockFile block;
            write_applications(block);
            application_part_ = std::move(block.bytes);
        }
        return &*application_part_;
    }

    void write_application(File& file, Application application) {
        switch (application) {
            case Application::address:
                (void)vfs::write_record(file, *b_.stAddress);
                break;
            case Application::alias:
                (void)vfs::write_record(file, *b_.stAlias);
                break;
            case Application::notes:
                (void)vfs::write_record(file, *b_.stNotes);
                break;
            case Application::qwknet:
                (void)vfs::write_record(file, *b_.stQwkconfig);
                (void)vfs::write_zeros(file, layout_.NumAreas);
                break;
            case Application::verify:
                (void)vfs::write_record(file, *b_.stVerify);
                break;
            case Application::password:
                (void)vfs::write_record(file, *b_.stPassword);
                break;
            case Application::stats:
                (void)vfs::write_record(file, *b_.stCallerstat);
                break;
            case Application::account:
                (void)vfs::write_record(file, *b_.stAccount);
                break;
            case Application::other:
                break;
        }
    }

    RunContext& ctx_;
    const AreaIndex& areas_;
    WorkBuffers b_;
    InfoLayout layout_;
    ExtendedRegistration extended_;
    std::uint64_t usercount_ = 0;
    std::uint64_t link_count_ = 0;  // the links file's records
    std::uint64_t link_ = 0;        // the one being added, from 0
    std::unique_ptr<File> kvassign_;
    std::optional<RecordBlocks<KAVRIN_USER>> records_;  // of kvassign_
    const KAVRIN_USER* link_record_ = nullptr;          // the current link's, in records_
    const LinkDigest* digest_ = nullptr;                // in the run context
    AreaMask listed_;                         // the area list's areas, without the digest's details
    std::span<const std::uint16_t> carried_;  // the current link's areas in the list
    std::optional<AddressTable> index_names_;  // by address, with the planned ones
    bool plan_made_ = false;
    std::uint64_t plan_from_ = 0;      // the first link of plan_
    std::vector<Verdict> plan_;        // the verdicts of the journal's plan, by link
    std::uint64_t index_entries_ = 0;  // the whole entries of the index as read
    InfoTemplate info_template_;
    std::optional<std::vector<unsigned char>> application_part_;
    std::optional<UserFiles> user_files_;
};

}  // namespace

int read_links(RunContext& ctx) noexcept {
    return guarded(ctx, [&] { return LinkUsers(ctx).run(); });
}

}  // namespace kvtocvl
