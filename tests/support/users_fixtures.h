#pragma once

// Board user files and link records for the tests of the link users and the
// passthru table, and a file system that fails a chosen open or write.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/kvtocvl.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "platform/host_file_system.h"
#include "support/board.h"
#include "users/user_records.h"

namespace kvtocvl::testing {

template <std::size_t N>
void set_spaced(char (&field)[N], const std::string& text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

inline CVLNDX index_entry(std::uint16_t record, const std::string& name) {
    CVLNDX entry{};
    entry.RecNum = record;
    set_spaced(entry.Name, name);
    return entry;
}

inline apptype descriptor(const std::string& name, std::uint16_t size_of_rec = 0,
                          std::uint16_t size_of_conf_rec = 0) {
    apptype app{};
    set_text(app.Name, name);
    app.SizeOfRec = size_of_rec;
    app.SizeOfConfRec = size_of_conf_rec;
    set_text(app.KeyWord, "KEY");
    return app;
}

// The header and descriptors of a users information file, then `users`
// records of the given size (their content does not matter here).
inline Bytes info_file(std::uint16_t NumOfConf, const std::vector<apptype>& apps,
                       std::size_t users = 0, std::size_t record_size = 0) {
    hdrtype header{};
    header.Version = 1522;
    header.NumOfConf = NumOfConf;
    header.SizeOfRec = 999;  // not consulted
    header.NumOfApps = static_cast<std::uint16_t>(apps.size());
    return bytes_of(header) + bytes_of(apps) + Bytes(users * record_size, 0x5A);
}

struct Link {
    Link(FIDOADR link_address, std::vector<unsigned> carried = {},
         std::string session_password = "", std::string areafix_password = "",
         std::string packet_password = "")
        : address(link_address),
          areas(std::move(carried)),
          session(std::move(session_password)),
          areafix(std::move(areafix_password)),
          packet(std::move(packet_password)) {}

    FIDOADR address;
    std::vector<unsigned> areas;  // mailer area numbers it carries
    std::string session;
    std::string areafix;
    std::string packet;
};

inline KAVRIN_USER link_record(const Link& link) {
    KAVRIN_USER record{};
    record.zone = link.address.zone;
    record.net = link.address.net;
    record.node = link.address.node;
    record.point = link.address.point;
    for (unsigned area : link.areas) {
        record.selected_conferences[area / 8] =
            static_cast<u8>(record.selected_conferences[area / 8] | (1u << (area % 8)));
    }
    set_mailer(record.SessionPwdLen, record.SessionPwd, link.session);
    set_mailer(record.AreaFixPwdLen, record.AreaFixPwd, link.areafix);
    set_mailer(record.PacketPwdLen, record.PacketPwd, link.packet);
    set_mailer(record.SysopNameLen, record.SysopNam, "Some Sysop");
    return record;
}

inline void write_links(const Board& board, const std::vector<Link>& links) {
    std::vector<KAVRIN_USER> records;
    for (const Link& link : links) {
        records.push_back(link_record(link));
    }
    board.write_records("KAVRIN/KECHOASN.DAT", records);
}

inline void add_area(RunContext& ctx, const std::string& tag, std::uint16_t conference,
                     std::uint16_t kv_area, std::uint32_t lmr = 0) {
    area2* node = ctx.area2_list.append();
    node->area.CVL_Conference = conference;
    set_text(node->area.Area_Name, tag);
    node->KV_Area = kv_area;
    node->LMR = lmr;
}

// Opens files through the host, except that the n-th open of a chosen name
// in a chosen mode fails, or gives a file whose writes fail once `budget`
// bytes have been written (a full disk).
class FailingFileSystem : public platform::FileSystem {
  public:
    enum class Failure { open, write };

    FailingFileSystem(platform::FileSystem& host, std::string dos_name, platform::OpenMode mode,
                      int nth, Failure failure, std::size_t budget = 0)
        : host_(host),
          name_(std::move(dos_name)),
          mode_(mode),
          nth_(nth),
          failure_(failure),
          budget_(budget) {}

    std::unique_ptr<platform::File> open(const std::string& dos_name,
                                         platform::OpenMode mode) override {
        if (dos_name == name_ && mode == mode_ && ++seen_ == nth_) {
            if (failure_ == Failure::open) {
                return nullptr;
            }
            std::unique_ptr<platform::File> file = host_.open(dos_name, mode);
            return file ? std::make_unique<FullDisk>(std::move(file), budget_) : nullptr;
        }
        return host_.open(dos_name, mode);
    }
    std::unique_ptr<platform::File> replace(const std::string& dos_name) override {
        return host_.replace(dos_name);
    }
    bool rename(const std::string& from, const std::string& to) override {
        return host_.rename(from, to);
    }

  private:
    class FullDisk : public platform::File {
      public:
        FullDisk(std::unique_ptr<platform::File> inner, std::size_t budget)
            : inner_(std::move(inner)), budget_(budget) {}
        std::size_t read(void* destination, std::size_t count) override {
            return inner_->read(destination, count);
        }
        void write(const void* source, std::size_t count) override {
            std::size_t taken = std::min(count, budget_);
            inner_->write(source, taken);
            budget_ -= taken;
            failed_ = failed_ || taken < count;
        }
        void seek(std::uint64_t offset) override { inner_->seek(offset); }
        std::uint64_t length() override { return inner_->length(); }
        bool truncate(std::uint64_t size) override { return inner_->truncate(size); }
        bool finish() override { return inner_->finish() && !failed_; }

      private:
        std::unique_ptr<platform::File> inner_;
        std::size_t budget_;
        bool failed_ = false;
    };

    platform::FileSystem& host_;
    std::string name_;
    platform::OpenMode mode_;
    int nth_;
    int seen_ = 0;
    Failure failure_;
    std::size_t budget_;
};

// A run context on the board (after the version gate) whose files go
// through `wrap` of the board's host file system.
class WrappedRun {
  public:
    using Wrap = std::function<std::unique_ptr<platform::FileSystem>(platform::FileSystem&)>;

    WrappedRun(Board& board, const Wrap& wrap)
        : host_(board.root() / "CVL", platform::HostFileSystem::Mounts{{'C', board.root()}},
                &board.console),
          fs_(wrap ? wrap(host_) : nullptr),
          ctx_(fs_ ? *fs_ : static_cast<platform::FileSystem&>(host_), board.console,
               board.memory) {
        discover_board(ctx_, "C:\\KAVRIN");
        board.console.clear();
    }
    RunContext& context() { return ctx_; }

  private:
    platform::HostFileSystem host_;
    std::unique_ptr<platform::FileSystem> fs_;
    RunContext ctx_;
};

}  // namespace kvtocvl::testing
