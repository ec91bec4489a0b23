// check's message codes: each kind of message check writes has a stable
// code (Q001, Q002, ...), found from the message's fixed words, with its
// cause and its fix as the README lists them.
#pragma once

#include <string>

struct CheckCode {
    const char* code;  // "Q016"
    const char* start; // the message's start, an ECMAScript pattern
    bool whole_file;   // about the whole file: no source line is shown
    const char* cause; // what brings it
    const char* fix;   // what to do about it
};

// Every code, in order.
const CheckCode* check_codes(size_t* count);

// The code of `message` (as check words it), or nullptr when it has none.
const CheckCode* check_code_of(const std::string& message);
