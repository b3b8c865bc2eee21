// The settings model: global settings, areas and their link lists.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "robot/core/address.h"
#include "robot/core/text.h"

enum class AreaKind : std::uint8_t { Free = 1, Echo = 2, Transit = 3, Private = 255 };

/// How the directory of an area the toss creates is named below NEW (CREATEPATH's letter).
enum class CreatePath : std::uint8_t {
  none,             ///< any letter but A, C and T: the area lies in NEW itself
  dos_name,         ///< A: an 8.3 name made of the tag
  without_pattern,  ///< C: the tag without the string that decided its kind, then as T
  truncated,        ///< T: the first eight characters of the tag, made safe
};

/// An address and its password, as the password file gives them.
struct PasswordEntry {
  FidoAddress address;
  std::string password;
};

/// An uplink's list of the areas it offers (UPLINKAREAS), and the name of its robot.
struct UplinkAreaList {
  std::string uplink;  ///< the uplink's address, as written
  std::string file;    ///< the list file: a tag per line, a description after blanks
  std::string robot_name = "FileMgr";
};

/// ANNOUNCE <area mask> <target>: where the files stored in matching areas are announced.
enum class AnnounceKind : std::uint8_t { netmail, echo, file };
struct AnnounceRule {
  std::string mask;
  AnnounceKind kind = AnnounceKind::file;
  std::string address;  ///< Netmail: the address, as written
  std::string name;     ///< Netmail: the name; Echo: the area tag; File: the path
};

/// One file-echo area. Each entry of a link list is a line of text holding an address.
struct AreaRecord {
  AreaKind kind = AreaKind::Echo;
  std::string name;
  std::string description;
  std::string path;
  std::string use_aka;
  std::string exec_command;
  std::string files_bbs;
  std::string add_comment;
  TextList rw_links;
  TextList ro_links;
  TextList sleeping_links;
  TextList inactive_links;
  TextList guest_links;
  TextList nomail_links;
  /// Link lines whose address is not one, kept as written for the write-back.
  TextList kept_lines;
};

/// What brindlex.ctl and its side lists say, and the directories start-up works out from it.
struct GlobalSettings {
  std::string log_file = "brindlex.log";
  TextList aka_texts;
  TextList uplinks;
  TextList friends;
  TextList free_patterns;
  TextList echo_patterns;
  TextList transit_patterns;
  TextList private_patterns;
  std::string directories_file;
  TextList directory_list;
  std::string update_frq_file;
  std::string passwords_file;
  std::vector<PasswordEntry> passwords;
  std::vector<UplinkAreaList> uplink_area_lists;  ///< UPLINKAREAS, in file order
  std::string inbound_dir = "IN\\";
  std::string netmail_dir = "NETMAIL\\";
  std::string new_areas_dir;
  std::string sysop_name = "Sysop";
  std::string comment_sources = "LD";
  AreaKind new_area_type = AreaKind::Echo;   ///< NEWAREATYPE
  CreatePath create_path = CreatePath::none;  ///< CREATEPATH
  bool tic_crc_zip = true;    ///< written TICs carry the CRC-32 of ZIP; TICCRC BRINDLEX: our own
  std::string outbound_dir;   ///< OUTBOUND: binkley-style outbound of the main zone
  std::string file_lists_dir;  ///< FILELISTS: where brindlex L writes its lists ("" the node)
  int dupe_days = 30;         ///< DUPEDAYS: how long a tossed file is remembered; 0 no check
  int ledger_days = 90;       ///< LEDGERDAYS: how long the ledger keeps a line
  int max_new_areas = 50;     ///< MAXNEWAREAS: areas the toss may create in one run; 0 none
  int auto_sleep_days = 0;    ///< AUTOSLEEP: days a link may leave its files uncollected; 0 off
  std::map<char, std::string> drives;  ///< DRIVE lines: letter to host directory
  bool lower_case = false;             ///< LOWERCASE YES: names of our making in lower case
  std::vector<AnnounceRule> announce_rules;  ///< ANNOUNCE lines, in file order
  std::string announce_packets_dir;          ///< ANNOUNCEPACKETS: where Echo packets go
  /// Areas in file order; a deque, so that pointers to areas stay valid when one is created.
  std::deque<AreaRecord> areas;
  // Worked out at start-up, from the above, the home directory and the catalogue.
  std::string warning_text;
  std::string home_dir;
  std::string tics_dir;
  std::string bad_path_dir;
  std::string transit_dir;
};
