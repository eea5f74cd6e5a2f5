// Formats layer: uses formats and platform.
#pragma once

// The board's FidoNet module tables and conference files. Text fields are
// zero-terminated and zero-filled.

#include "formats/le.h"

namespace kvtocvl {

struct TRANSLATE_1521 {  // PHONEX.DAT
    char in[30];
    char out[30];
    u8 reserved[10];
};
static_assert(sizeof(TRANSLATE_1521) == 70);

struct FREQ_PATH_1522 {  // FREQPATH.DAT
    char str[66];
    char password[10];
    u8 reserved[10];
};
static_assert(sizeof(FREQ_PATH_1522) == 86);

struct FREQ_MAGIC_1522 {  // MAGICNAM.DAT
    char magic_name[20];
    char real_name[66];
    char password[10];
    u8 reserved[10];
};
static_assert(sizeof(FREQ_MAGIC_1522) == 106);

struct THIS_ADDRESS_1522 {  // AKAS.DAT
    ule16 this_zone;
    ule16 this_net;
    ule16 this_node;
    ule16 this_point;
    s8 primary;
    s8 seen_by;
    s8 present;
    s8 UpDownLink;
    char conference_str[70];
    u8 reserved[10];
};
static_assert(sizeof(THIS_ADDRESS_1522) == 92);

struct NODELIST_1521 {  // NODELIST.DAT
    char basename[80];
    char diffname[9];
    sle16 last_compile;
    u8 reserved[10];
};
static_assert(sizeof(NODELIST_1521) == 101);

constexpr std::uint16_t kPassthruConference = 65535;

struct AREA_STRUCT_1522 {  // AREAS.DAT
    ule16 CVL_Conference;  // 65535: a passthru area
    char Area_Name[60];
    ule16 Aka_index;
    ule16 Origin_index;
    char HighAscii;
    ule16 LastAcivity;
    char AllowPrivate;
    char AllowAttach;
    u8 reserved[10];
};
static_assert(sizeof(AREA_STRUCT_1522) == 81);

struct AREA_INDEX_ENTRY {  // AREAS.IDX: in conference order
    ule16 CVL_Conference;
    ule16 index;  // the area's place in the area list before the re-sort, from 1
};
static_assert(sizeof(AREA_INDEX_ENTRY) == 4);

struct ORIGIN_1522 {  // ORIGINS.DAT
    char Origin[70];
    char Conferences[70];
    u8 Pad2[10];
};
static_assert(sizeof(ORIGIN_1522) == 150);

struct FIDOADR {
    ule16 zone;
    ule16 net;
    ule16 node;
    ule16 point;
};
static_assert(sizeof(FIDOADR) == 8);

struct DIRECTORIES_1522 {  // CVLFIDO.CFG, after the version word
    char incoming_packets[66];
    char outgoing_packets[66];
    char outgoing_msg[66];
    char bad_packets[66];
    char nodelist_path[66];
    char work_directory[66];
    char passthrough[66];
    char securemail[66];
    char messages[66];
};
static_assert(sizeof(DIRECTORIES_1522) == 594);

struct cvlconftype {  // the first bytes of a conference record in the .@@@ file
    char Name[14];
    u8 PublicConf;
    u8 AutoRejoin;
    u8 ViewMembers;
    u8 PrivUplds;
    u8 PrivMsgs;
    u8 EchoMail;
    sle16 ReqSecLevel;
    sle16 AddSec;
    sle16 AddTime;
    u8 MsgBlocks;
    char MsgFile[32];
    char UserMenu[32];
    char SysopMenu[32];
    char NewsFile[32];
    u8 PubUpldSort;
    char UpldDir[29];
    char PubUpldLoc[26];
    u8 PrvUpldSort;
    char PrivDir[29];
    char PrvUpldLoc[26];
    char DrsMenu[29];
    char DrsFile[33];
    char BltMenu[29];
    char BltNameLoc[33];
    char ScrMenu[29];
    char ScrNameLoc[33];
    char DirMenu[29];
    char DirNameLoc[33];
    char PthNameLoc[33];  // the conference's download path list
};
static_assert(sizeof(cvlconftype) == 548);

struct addconftype {  // the .ADD file: one record per conference
    s8 ForceEcho;
    s8 ReadOnly;
    s8 NoPrivateMsgs;
    s8 RetReceiptLevel;
    s8 RecordOrigin;
    s8 PromptForRouting;
    s8 AllowAliases;
    s8 ShowIntroOnRA;
    s8 ReqLevelToEnter;
    char Password[13];
    char Intro[32];
    char AttachLoc[32];
    u8 RegFlags[4];
    s8 AttachLevel;
    s8 CarbonLimit;
    char CmdLst[32];
    s8 OldIndex;
    s8 LongToNames;
    s8 CarbonLevel;
    s8 ConfType;  // 5: a FidoNet conference
    sle32 ExportPtr;
    u8 ChargeTime[4];  // IEEE single-precision floats, carried as bytes
    u8 ChargeMsgRead[4];
    u8 ChargeMsgWrite[4];
    u8 Reserved[64];
    char Name2[48];
};
static_assert(sizeof(addconftype) == 256);

}  // namespace kvtocvl
