// Formats layer: uses formats and platform.
#pragma once

// The mailer's record files: fixed-size records, no header, little-endian.
// Strings are a length byte followed by a fixed character field.

#include <array>
#include <cstdint>
#include <vector>

#include "formats/le.h"

namespace kvtocvl {

struct KAVRIN_TRANSLATE {  // KTRANS.DAT
    u8 RealNumberLen;
    char RealNumber[45];
    u8 TranNumberLen;
    char TranNumber[45];
    u8 DiscripLen;
    char Descrip[25];
    ule32 Cost;
    u8 Pad[51];
};
static_assert(sizeof(KAVRIN_TRANSLATE) == 173);

struct KAVRIN_FREQ_PATH {  // KRPATH.DAT
    ule16 CVL_Conference;  // 65535: a plain directory entry
    u8 PathLen;
    char Path[80];
    u8 PwdLen;
    char Pwd[8];
    u8 Secured;
    u8 Pad[101];
};
static_assert(sizeof(KAVRIN_FREQ_PATH) == 194);

struct KAVRIN_FREQ_MAGIC {  // KMAGIC.DAT
    u8 MagicLen;
    char Magic[20];
    u8 Name1Len;
    char Name1[80];
    u8 Name2Len;
    char Name2[80];
    u8 Name3Len;
    char Name3[80];
    u8 Name4Len;
    char Name4[80];
    u8 Name5Len;
    char Name5[80];
    u8 PwdLen;
    char Pwd[8];
    u8 Secured;
    u8 Pad[51];
};
static_assert(sizeof(KAVRIN_FREQ_MAGIC) == 487);

struct KAVRIN_PRIVATE_NL {  // KPNODE.DAT
    u8 NodeLNameLen;
    char NodeLName[80];
    u8 u1[5];
    u8 Pointlist;
    ule16 Zone;
    ule16 Net;
    ule16 Node;
    ule16 Point;
    ule16 DefaultZone;
    u8 NodediffNameLen;
    char NodediffName[8];
    u8 u2[80];
};
static_assert(sizeof(KAVRIN_PRIVATE_NL) == 186);

struct KAVRIN_ORIGIN {  // KORIGIN.DAT
    u8 OriginLen;
    char Origin[60];
};
static_assert(sizeof(KAVRIN_ORIGIN) == 61);

struct KAVRIN_AREA {  // KECHOS.DAT
    u8 u0;
    ule16 CVL_Conference;  // 65535: a passthru area
    ule16 KV_Area;
    u8 TagLen;
    char Tag[80];
    ule32 HighMsg;
    ule16 SecurityLevel;
    s8 ConvertHighAscii;
    s8 ImportSeenBy;
    s8 ImportPath;
    s8 KeepPrivate;
    u8 pad;
    s8 OriginIndex;
    s8 Group;
    s8 ScanPrivate;
    s8 Mandatory;
    s8 ForcePrivate;
    u8 pad2[45];
};
static_assert(sizeof(KAVRIN_AREA) == 147);

struct KAVRIN_AKA {  // KALIAS.DAT
    ule16 Akazone;
    ule16 Akanet;
    ule16 Akanode;
    ule16 Akapoint;
    ule16 Applyzone;
    ule16 Applynet;
    ule16 Applynode;
    ule16 Applypoint;
    u8 DomainLen;
    char Domain[30];
    u8 Reserved[50];
};
static_assert(sizeof(KAVRIN_AKA) == 97);

constexpr unsigned kMailerAreaCount = 10000;  // bits of selected_conferences

struct KAVRIN_USER {  // KECHOASN.DAT: one link
    ule16 zone;
    ule16 net;
    ule16 node;
    ule16 point;
    ule16 akazone;  // all four AKA words zero: the main address
    ule16 akanet;
    ule16 akanode;
    ule16 akapoint;
    u8 selected_conferences[kMailerAreaCount / 8];
    s8 mailflags;
    u8 u1[3];
    u8 archiver_index;
    ule16 security_level;
    u8 AreaFixPwdLen;
    char AreaFixPwd[8];
    u8 groups[5];
    u8 u2[6];
    u8 SessionPwdLen;
    char SessionPwd[8];
    u8 PacketPwdLen;
    char PacketPwd[8];
    u8 SysopNameLen;
    char SysopNam[35];
    s8 AreafixFwd;
    s8 Passive;
    ule32 ExpireDate;
    s8 SendExpireMsg;
    s8 ExtendedNames;
    u8 u3[2];
    s8 RemoteMaint;
    u8 u4[35];
};
static_assert(sizeof(KAVRIN_USER) == 1393);

// Whether the link is connected to mailer area `area` (0 to 9999); areas of
// 10000 and up have no bit and are never connected.
bool is_connected(const KAVRIN_USER& link, unsigned area);

// A bitmap laid out as a link's selected_conferences.
using AreaBitmap = u8[kMailerAreaCount / 8];

// A set of mailer areas (0 to 9999) laid out as a link's bitmap, with the
// numbers of the bitmap's words that hold any of them: a link's bitmap is
// looked at only in those words, so that a link costs a few words when the
// set is small rather than its whole bitmap.
class AreaMask {
  public:
    // Areas of 10000 and up have no bit: nothing is added.
    void add(unsigned area);

    // The areas of the set whose bits are set in `bitmap`, in ascending
    // number, appended to `areas`.
    void select(const AreaBitmap& bitmap, std::vector<std::uint16_t>& areas) const;

    // Sets in `into` the bits of `from` that are in the set.
    void join(AreaBitmap& into, const AreaBitmap& from) const;

  private:
    static constexpr unsigned kWordBytes = sizeof(std::uint64_t);
    static constexpr unsigned kWords = (sizeof(AreaBitmap) + kWordBytes - 1) / kWordBytes;

    std::array<std::uint64_t, kWords> bits_{};  // word w: areas 64 w to 64 w + 63
    std::vector<std::uint16_t> words_;          // the words with any area, ascending
};

}  // namespace kvtocvl
