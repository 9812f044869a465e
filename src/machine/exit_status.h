// The program's name and every status it ends with, each named once: the entries, the machine
// and the tests use these.
//
// A run of the game ends with 0 (Quit) or, through the run-time error stop, with the DOS or
// run-time error code it reports as "Runtime error NNN at ..." (the game and its checker compare
// against them). Around the game the program ends with sysexits' numbers where one fits, and with
// timeout(1)'s 124 for a run that went on past its script.
#pragma once

#include <string_view>

namespace kal {

inline constexpr std::string_view kProgramName = "kaldreon";   // the command; messages begin "kaldreon: "
inline constexpr std::string_view kProgramTitle = "Kaldreon";  // the window's title

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoMachine = 1;  // the machine could not be made (no display, no video)
inline constexpr int kExitUsage = 64;     // a wrong option or value, or a script that does not parse
// A recording that cannot be replayed: damaged, or made for another adapter, speed or content; or
// a replay that left it (a picture that differs, a game that did not end where the recorded one did).
inline constexpr int kExitReplayUnusable = 65;
inline constexpr int kExitBoardUnavailable = 69;  // the online board cannot be reached, or did not answer
inline constexpr int kExitCaptureFailed = 73;     // a capture (shot, WAV, recording) could not be written
inline constexpr int kExitTableInUse = 75;        // a second game on a player's score table
// A headless run 60 s of machine time past its script's last action.
inline constexpr int kExitTimedOut = 124;

inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;  // also a name that would leave the game directory
inline constexpr int kErrTooManyFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrReadPastEnd = 100;  // also a read that failed
inline constexpr int kErrWriteFailed = 101;  // also a full disk
inline constexpr int kErrFileNotOpen = 103;
inline constexpr int kErrNotOpenForInput = 104;
inline constexpr int kErrNotOpenForOutput = 105;
inline constexpr int kErrOutOfMemory = 203;

// Every status the program can end with, for the manual page and the help to list.
inline constexpr int kExitStatuses[] = {kExitOk,
                                        kExitNoMachine,
                                        kExitUsage,
                                        kExitReplayUnusable,
                                        kExitBoardUnavailable,
                                        kExitCaptureFailed,
                                        kExitTableInUse,
                                        kExitTimedOut,
                                        kErrFileNotFound,
                                        kErrPathNotFound,
                                        kErrTooManyFiles,
                                        kErrAccessDenied,
                                        kErrReadPastEnd,
                                        kErrWriteFailed,
                                        kErrFileNotOpen,
                                        kErrNotOpenForInput,
                                        kErrNotOpenForOutput,
                                        kErrOutOfMemory};

}  // namespace kal
