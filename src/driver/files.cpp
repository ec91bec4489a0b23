// Not built yet: placeholder so that the program links while this module is written.
#include "driver/files.h"

bool is_safe_file_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find("..") == std::string::npos;
}
std::string resolve_dos_name(const std::string& name) { return is_safe_file_name(name) ? name : ""; }
FILE* open_dos_file(const std::string& name, const char* mode) {
    std::string n = resolve_dos_name(name);
    return n.empty() ? nullptr : std::fopen(n.c_str(), mode);
}
bool write_file_atomic(const std::string&, const void*, size_t) { return false; }
