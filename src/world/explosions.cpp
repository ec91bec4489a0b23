// Not built yet: placeholder so that the program links while this module is written.
#include "world/explosions.h"

bool explode_object(int, double) { return false; }
void bomb_frame() {}
