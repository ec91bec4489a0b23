// The title screen.
#pragma once

// Runs until a key is waiting or a mouse button was pressed.
void run_title_screen();
