// Not built yet: placeholder so that the program links while this module is written.
#include "deflang/close_cache.h"

void ensure_compiled(int16_t) {}
void rebuild_close_cache() {}
int find_cache_entry(int16_t) { return -1; }
