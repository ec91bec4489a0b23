// The title screen.
#pragma once

#include <cstdint>

// Called once at start-up, in graphics mode. Runs frames until a key is
// waiting or a mouse button was pressed; leaves the key unread and the
// viewer where the title's camera left it. `author` is the AUTHOR of
// PIXELS.DEF, shown under the title (at most 40 characters are read; it
// need not end in a 0). Before every frame it calls the session's title
// frame hook when one is set (user_session.title_frame_hook,
// platform/session.h), which may leave the title by throwing: the desktop
// program's attract mode does, when nobody has pressed a key for a while.
void run_title_screen(const char* author);

// The sparkle of the second phase: halves scattered bytes of draw_target
// outside rows 65..134, along two diagonal sweeps that start at column
// `tick` mod 256 of row 0. Touches nothing outside the 64000 image bytes.
void sparkle_title_bands(uint16_t tick);

// Characters of the author's name the title shows at most.
constexpr int kAuthorLength = 40;

// The spin angle of model 0 when the title starts.
constexpr int16_t kTitleSpinStart = 0;
