// Not built yet: placeholder so that the program links while this module is written.
#include "world/object_drawing.h"

void draw_object_model(int16_t) {}
