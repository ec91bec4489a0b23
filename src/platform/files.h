// Files in the current directory, matched as DOS matched names; and the one
// way the program opens what it reads (a regular file only, never waiting,
// through a bounded buffer) and writes a file (a temporary made with O_EXCL
// beside it, synced and renamed over it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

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

// What a directory entry that is not a regular file is, in words: "a
// directory", "a named pipe", "a character device", "a block device", "a
// socket", "a symbolic link" (for a mode from lstat) or "a special file".
const char* kind_of_file(mode_t mode);

// Opens `path` as it is given (no DOS matching, any folder) for reading, as
// open_dos_file opens a name: a regular file only, without waiting, the
// kind asked of what was opened. nullptr otherwise, with `*not_regular` as
// open_dos_file sets it and errno from the opening when that failed.
FILE* open_regular_file(const std::string& path, const char** not_regular = nullptr);

// How reading a whole file went.
struct FileRead {
    enum Outcome { kRead, kMissing, kNotRegular, kTooLarge, kUnopenable, kUnreadable };
    Outcome outcome = kRead;
    const char* kind = nullptr; // for kNotRegular: kind_of_file's words
    int error = 0;              // errno, for kMissing, kUnopenable, kUnreadable
};

// Reads all of the regular file at `path` into `bytes`, through a bounded
// buffer, when it holds at most `limit` bytes. Anything else is refused at
// once: a missing file, a named pipe, device, directory or socket (never
// opened so as to wait, never read), a file larger than `limit` (by its
// size, before a byte is read, and again if it grows while read).
FileRead read_regular_file(const std::string& path, size_t limit, std::string* bytes);
FileRead read_regular_file(const std::string& path, size_t limit, std::vector<uint8_t>* bytes);

// Why a read was refused, as the end of a sentence about the file: "is a
// named pipe, not a file", "is larger than 1 MiB", "can't be opened (Permission
// denied)", "can't be read (Input/output error)", "is not there". `limit`
// is the one given to read_regular_file. "" for kRead.
std::string file_read_problem(const FileRead& read, size_t limit);

// A size in words: "1 MiB", "64 KiB", "1000 bytes".
std::string size_in_words(size_t bytes);

// True when `path` names (by its last component, in any case) a file the
// program reads from its folder: PIXELS.DEF, a situation QUORVELT.?IT, a
// panorama *.atm or a note TEXT-???.FIX. Recordings, sheets and settings
// are never written over one of them.
bool is_program_input_name(const std::string& path);

// The folder a path's last component stands in: "." for a bare name, "/"
// for one in the root.
std::string folder_of_path(const std::string& path);

// True when both paths name one file that is there (the same device and
// inode, links followed).
bool same_existing_file(const std::string& a, const std::string& b);

// A file being written under a temporary name in its target's folder and
// renamed over the target only once it is whole and on the disk.
struct ReplacingFile {
    int fd = -1;
    std::string target;    // what the rename replaces
    std::string temporary; // the name being written
};

// How begin_replacing_file treats the target.
struct ReplaceRules {
    // The temporary's name is the target's (the file replaced, after a
    // link is followed) and this; "" for a fresh name, ".<name>.XXXXXX.part"
    // beside the target. A fixed name is made anew with O_EXCL: a regular
    // file there (left by a run that was killed) is removed first, anything
    // else there (a link above all) refuses the write, untouched.
    std::string temporary_suffix;
    // A target that is a symbolic link: true replaces the file it leads to
    // (as editors do, the link stays), false replaces the link itself.
    bool through_link = false;
    // The permissions of a new file, less the umask; 0 for 0666.
    mode_t new_mode = 0;
};

// Creates the temporary file for `target`, with the target's permissions
// when it is there (else 0666 less the umask). Refused, with nothing
// created, when the target is there and is not a regular file. Returns ""
// or why not: "can't write <temporary> (<reason>)" for a fixed name,
// "can't write into <folder>: <reason>" for a fresh one, or "<target> is a
// named pipe, not a file" (a directory, ...).
std::string begin_replacing_file(ReplacingFile* f, const std::string& target,
                                 const ReplaceRules& rules = ReplaceRules{});

// Writes all of `length` bytes to the temporary file; false on an error.
bool write_replacing_file(ReplacingFile* f, const void* data, size_t length);

// Syncs and closes the temporary file and renames it over the target, then
// syncs the folder. Returns "" or why not; the temporary is removed on a
// failure when `keep_on_failure` is false.
std::string finish_replacing_file(ReplacingFile* f, bool keep_on_failure = false);

// Closes the temporary file; removes it unless `keep` (a recording's part
// file outlives a run that can't finish it).
void abandon_replacing_file(ReplacingFile* f, bool keep = false);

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
