// Explosions, bombs and pixel destruction.
#pragma once

// Draws the burst of 80 diameters around object k and removes it
// (selected_model unchanged). Returns true when the object was removed.
bool explode_object(int k, double radius);
void bomb_frame();
