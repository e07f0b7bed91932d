#pragma once

namespace hopgate::testing {

// The installer's prompts as the sysop sees them, for tests that answer them at a terminal.
inline constexpr char kTitle[] = "Hit [ENTER] to continue...";
inline constexpr char kDatQuestion[] = "Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT] ";
inline constexpr char kSysQuestion[] = "Name/Location of PCBOARD.SYS file [C:\\PCB\\PCBOARD.SYS] ";
inline constexpr char kBaudQuestion[] =
    "Baud [300] [1200] [2400] [4800] [9600] [19200] (Enter=2400) ";
inline constexpr char kLogQuestion[] = "the program and at what time [Y/N] ";
inline constexpr char kLogNameQuestion[] = "Name of log file [HOPGAT.LOG] ";
inline constexpr char kFirstWord[] = "Enter the FIRST word of the name of your BBS  : ";
inline constexpr char kSecondWord[] = "Enter the SECOND word of the name of your BBS : ";
inline constexpr char kThirdWord[] = "Enter the THIRD word of the name of your BBS  : ";
inline constexpr char kFirstName[] = "SysOp First Name : ";
inline constexpr char kLastName[] = "SysOp Last Name  : ";
inline constexpr char kPortQuestion[] = "COM Port To Use [COM1] ";
inline constexpr char kReviewHeading[] =
    "Here is the information as it will show up in your config files";
inline constexpr char kReviewQuestion[] = "Would you like to [A]bort or [S]ave this setup? ";

}  // namespace hopgate::testing
