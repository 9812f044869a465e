// The DOS and run-time error codes the machine stops with, each named once. The run-time error
// stop reports them as "Runtime error NNN at ..."; the game and its checker compare against them.
#pragma once

namespace kal {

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

}  // namespace kal
