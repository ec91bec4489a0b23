// The roles an object model takes from how its ASSOCIATEDFILE name begins
// (a pixel type's name is its panorama instead).
#pragma once

#include <cstring>

constexpr char kMagnifierRole[] = "MAGNIFY"; // docked and carried, the eye looks through it
constexpr char kBombRole[] = "BOMB";         // goes off near the nearest pixel
constexpr char kNoteRole[] = "TEXT-";        // a note, its letter behind the dash:
constexpr char kUprightNote = 'V';           //   upright
constexpr char kFlatNote = 'H';              //   lying flat

// Whether `name` begins as a name of `role`.
inline bool name_has_role(const char* name, const char* role) {
    return std::strncmp(name, role, std::strlen(role)) == 0;
}

// Whether `name` gives a model a role that shows (a note only with its
// letter V or H).
inline bool name_gives_a_role(const char* name) {
    if (name_has_role(name, kNoteRole)) {
        const char letter = name[sizeof kNoteRole - 1];
        return letter == kUprightNote || letter == kFlatNote;
    }
    return name_has_role(name, kMagnifierRole) || name_has_role(name, kBombRole);
}
