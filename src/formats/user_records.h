// Formats layer: uses formats and platform.
#pragma once

// The board's three user files: the users file (USERDAT records), the users
// information file (a header, application descriptors, then one record per
// user whose size follows from the header and the descriptors) and the name
// index CVLNDX.Z. Text fields are space-filled and carry no terminator.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/le.h"
#include "formats/mbf.h"
#include "platform/result.h"
#include "vfs/file_system.h"

namespace kvtocvl {

constexpr std::size_t kUserNameLength = 25;
constexpr std::uint32_t kBaseConferences = 40;  // conferences 0 to 39 live in USERDAT

struct USERDAT {  // the users file; record n (from 1) at (n - 1) * 400
    char Name[kUserNameLength];
    char City[24];
    char Password[12];
    char BDPhone[13];
    char HVPhone[13];
    char LastDateOn[6];
    char LastTimeon[5];
    char ExpertMode;
    char Xfer_protocol;
    u8 Flags1;
    char LastDirScan[6];
    u8 Security;
    ule16 TimesOn;
    u8 PageLength;
    ule16 NumUploads;
    ule16 NumDownLoads;
    bdreal TotalDLToday;
    char Comment1[30];
    char Comment2[30];
    ule16 OnTime;
    char ExpireDate[6];
    u8 ExpireSecurity;
    u8 LastConf;
    u8 Regflags[5];  // conference c: bit c % 8 of byte c / 8
    u8 ExpRegFlags[5];
    u8 UserSelFlags[5];
    bdreal TotalBytesDL;
    bdreal TotalULToday;
    char DeleteUser;
    bsreal LMR[kBaseConferences];  // last message read, by conference
    ule32 UserInfRec;              // the user's record in the information file, from 1
    u8 Flags2;
    u8 reserved[8];
    ule16 LastConfNew;
};
static_assert(sizeof(USERDAT) == 400);
static_assert(offsetof(USERDAT, Regflags) == 193 && offsetof(USERDAT, LMR) == 225);
static_assert(offsetof(USERDAT, UserInfRec) == 385 && offsetof(USERDAT, LastConfNew) == 398);

struct CVLNDX {    // CVLNDX.Z, in the users file's directory
    ule16 RecNum;  // the user's record in the users file, from 1
    char Name[kUserNameLength];
};
static_assert(sizeof(CVLNDX) == 27);

struct hdrtype {  // the start of the users information file
    ule16 Version;
    ule16 NumOfConf;  // conferences beyond the first 40
    ule16 SizeOfRec;
    ule32 SizeOfConf;
    ule16 NumOfApps;  // descriptors that follow the header
    ule32 TotalRecSize;
};
static_assert(sizeof(hdrtype) == 16);

struct apptype {    // one application descriptor
    char Name[15];  // zero-terminated
    ule16 Version;
    ule16 SizeOfRec;      // bytes of the fixed part in each user record
    ule16 SizeOfConfRec;  // bytes per conference in each user record
    char KeyWord[9];
    ule32 Offset;
};
static_assert(sizeof(apptype) == 34);

struct rectype {  // the start of a users-information record
    char Name[kUserNameLength];
    ule32 MsgsRead;
    ule32 MsgsLeft;
};
static_assert(sizeof(rectype) == 33);

struct addresstype {
    char Street[2][50];
    char City[25];
    char State[10];
    char Zip[10];
    char Country[15];
};
static_assert(sizeof(addresstype) == 160);

struct aliastype {
    char Alias[25];
};
static_assert(sizeof(aliastype) == 25);

struct notestype {
    char Line[5][60];
};
static_assert(sizeof(notestype) == 300);

struct qwkconfigtype {  // followed in the record by one byte per conference
    ule16 MaxMsgs;
    ule16 MaxMsgsPerConf;
    ule32 PersonalAttachLimit;
    ule32 PublicAttachLimit;
    u8 Reserved[18];
};
static_assert(sizeof(qwkconfigtype) == 30);

struct verifytype {
    char Name[25];
};
static_assert(sizeof(verifytype) == 25);

struct passwordtype {
    char Previous[3][12];
    ule16 LastChange;
    ule16 TimesChanged;
    ule16 ExpireDate;
};
static_assert(sizeof(passwordtype) == 42);

struct callerstattype {
    ule16 FirstDateOn;
    ule16 NumSysopPages;
    ule16 NumGroupChats;
    ule16 NumComments;
    ule16 Num300;
    ule16 Num1200;
    ule16 Num2400;
    ule16 Num9600;
    ule16 Num14400;
    ule16 NumSecViol;
    ule16 NumNotReg;
    ule16 NumReachDnldLim;
    ule16 NumFileNotFound;
    ule16 NumPwrdErrors;
    ule16 NumVerifyErrors;
};
static_assert(sizeof(callerstattype) == 30);

// An IEEE 754 double stored little-endian in bytes (alignment 1).
class le_double {
  public:
    constexpr le_double() = default;
    constexpr le_double(double value) { set(value); }  // NOLINT: converts like the double

    constexpr double get() const { return std::bit_cast<double>(bits_.get()); }
    constexpr void set(double value) { bits_ = std::bit_cast<std::uint64_t>(value); }

  private:
    LittleEndian<std::uint64_t> bits_;
};
static_assert(sizeof(le_double) == 8 && alignof(le_double) == 1);

struct accounttype {  // amounts are IEEE doubles, not the board's reals
    le_double StartingBalance;
    le_double StartThisSession;
    le_double DebitCall;
    le_double DebitTime;
    le_double DebitMsgRead;
    le_double DebitMsgReadCapture;
    le_double DebitMsgWrite;
    le_double DebitMsgWriteEchoed;
    le_double DebitMsgWritePrivate;
    le_double DebitDownloadFile;
    le_double DebitDownloadBytes;
    le_double DebitGroupChat;
    le_double DebitTPU;
    le_double DebitSpecial;
    le_double CreditUploadFile;
    le_double CreditUploadBytes;
    le_double CreditSpecial;
    s8 DropSecLevel;
};
static_assert(sizeof(accounttype) == 137);

// What a descriptor position of the information file holds: one of the eight
// applications whose records this system writes, or another one.
enum class Application { other, address, alias, notes, qwknet, verify, password, stats, account };

// The key names, in the order they are compared.
Application application_named(const apptype& descriptor);

struct ApplicationSlot {
    Application application = Application::other;
    std::uint32_t psa = 0;  // zero bytes written for another application
};

// The shape of one users-information record.
struct InfoLayout {
    std::uint16_t NumOfConf = 0;
    std::uint32_t NumAreas = 0;          // NumOfConf + 40
    std::uint32_t ConfByteLen = 0;       // bytes for NumAreas bits, at least 5
    std::uint32_t ExtConfLen = 0;        // ConfByteLen - 5: conferences 40 and up
    std::vector<ApplicationSlot> slots;  // one per descriptor, in file order
};

// What the descriptor makes of its position: a named application, or
// another one with its zero fill (kept modulo 2^32).
ApplicationSlot slot_of(const apptype& descriptor, const InfoLayout& layout);

// The conference sizes from the header's NumOfConf (no descriptors yet).
InfoLayout layout_for(std::uint16_t NumOfConf);

// The bytes of one descriptor position in a users-information record: the
// record of a named application (the QWK network's followed by one byte per
// area), or the zero fill of another one.
std::uint64_t application_size(const ApplicationSlot& slot, const InfoLayout& layout);

// The bytes of every descriptor position of a record, together.
std::uint64_t application_part_size(const InfoLayout& layout);

// Reads `NumOfApps` descriptors from the file's current position into
// `descriptor` (the last one stays there), a block at a time, and
// classifies each position; a descriptor beyond the end of the file reads
// as zeros. The read's failure on a read error.
[[nodiscard]] Status read_descriptors(vfs::File& file, std::uint32_t NumOfApps, apptype& descriptor,
                                      InfoLayout& layout);

}  // namespace kvtocvl
