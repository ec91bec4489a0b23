// Not built yet: placeholder so that the program links while this module is written.
#include "render/title.h"

void run_title_screen() {}
