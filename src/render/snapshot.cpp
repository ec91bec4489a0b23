// Not built yet: placeholder so that the program links while this module is written.
#include "render/snapshot.h"

void save_snapshot() {}
