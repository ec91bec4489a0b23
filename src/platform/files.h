// Files in the current directory, matched as DOS matched names.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// True when a name may reach the file system: not empty, no path separator
// ('/' or '\\'), no NUL, no "..". Names from PIXELS.DEF or the keyboard that
// fail this are treated as missing files.
bool is_safe_file_name(const std::string& name);

// The name of the file in the current directory that `name` refers to: the
// exact name when it exists, else the first directory entry equal to it
// without regard to case, else `name` itself. Empty for an unsafe name.
std::string resolve_dos_name(const std::string& name);

// True when the two names are the same without regard to the case of the
// letters A to Z, as resolve_dos_name matches them.
bool same_dos_name(const std::string& a, const char* b);

// Opens a file of the current directory for reading, with fopen's `mode`
// "rb" (or "r+b" to write it as well), under the name resolve_dos_name
// gives. Only a regular file is opened, and opening never waits: a named
// pipe, a device, a directory or a socket under the name gives nullptr as a
// missing file does, and then `*not_regular` (when asked for) says what it
// is: "a directory", "a named pipe", "a character device", "a block device",
// "a socket" or "a special file"; otherwise it is set to nullptr. nullptr
// also when the name is missing or unsafe, or the file can't be opened.
FILE* open_dos_file(const std::string& name, const char* mode, const char** not_regular = nullptr);

// Replaces (or creates) `name` in the current directory with `length` bytes
// so that the previous file survives any failure: the bytes go to a
// temporary file in the same directory, every write is checked, the file is
// synced to the disk and then renamed over the old one. On failure only the
// temporary file is removed. Returns true on success; false for an unsafe
// name or when the name is taken by something other than a file. An
// existing file is replaced under the name it already has (DOS matching),
// keeping its permissions; a new one gets `name`.
bool write_file_atomic(const std::string& name, const void* data, size_t length);

// As write_file_atomic, but the new file goes on with every byte of the old
// one beyond the first `length`: the start of the file is replaced and its
// tail kept, in one rename. False, with the old file untouched, also when
// the old file is there but can't be read whole.
bool write_file_start_atomic(const std::string& name, const void* data, size_t length);

// Creates `name` in the current directory with `length` bytes, but only when
// nothing at all is under that name (in any case): an existing file,
// directory or link is never touched, whether it can be read or not. A file
// that can't be written whole is removed again. True when it was created.
bool create_file_exclusive(const std::string& name, const void* data, size_t length);

// While the session holds the file writes (user_session.file_writes_held,
// platform/session.h), these three write nothing and return false, as for a
// disk that can't be written: a flight played for show leaves the player's
// saves, notes and snapshot alone, whatever its keys ask for.

// True when write_file_atomic could replace `name` now: the directory can be
// written and the file, when there, is a regular file that can be written
// (not on a read-only disk, not read-only for this user).
bool file_is_replaceable(const std::string& name);

// Removes what saves that were killed before they ended left behind in the
// current directory: only temporary files as write_file_atomic names them,
// regular files of this user that no running save holds. Called once at
// start-up.
void remove_stale_save_files();
