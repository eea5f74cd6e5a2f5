// Formats layer: uses formats and platform.
#pragma once

// The mailer's record files: fixed-size records, no header, little-endian.
// Strings are a length byte followed by a fixed character field.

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

// Every mailer area the link is connected to, in ascending number.
std::vector<unsigned> selected_areas(const KAVRIN_USER& link);
// The same into `areas` (its old contents replaced), so that a caller that
// goes through many links keeps one vector for all of them.
void selected_areas(const KAVRIN_USER& link, std::vector<unsigned>& areas);

// A bitmap laid out as a link's selected_conferences.
using AreaBitmap = u8[kMailerAreaCount / 8];

// The areas whose bits are set in `bitmap` into `areas`, as above: for a
// bitmap made of the bitmaps of several links.
void selected_areas(const AreaBitmap& bitmap, std::vector<unsigned>& areas);

}  // namespace kvtocvl
