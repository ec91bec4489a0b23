// Not built yet: placeholder so that the program links while this module is written.
#include "render/cockpit.h"

void draw_targeting_marks() {}
void draw_cockpit() {}
