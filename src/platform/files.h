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

// Opens a file of the current directory with fopen's `mode` ("rb", "r+b",
// ...) under the name resolve_dos_name gives. nullptr when missing or unsafe.
FILE* open_dos_file(const std::string& name, const char* mode);

// Replaces (or creates) `name` in the current directory with `length` bytes
// so that the previous file survives any failure: the bytes go to a
// temporary file in the same directory, every write is checked, the file is
// synced to the disk and then renamed over the old one. On failure only the
// temporary file is removed. Returns true on success; false for an unsafe
// name or when the name is taken by something other than a file. An
// existing file is replaced under the name it already has (DOS matching),
// keeping its permissions; a new one gets `name`.
bool write_file_atomic(const std::string& name, const void* data, size_t length);
