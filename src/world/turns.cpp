// Not built yet: placeholder so that the program links while this module is written.
#include "world/turns.h"

void spin_command() {}
void lead_command() {}
void origin_command() {}
void turn_frame() {}
