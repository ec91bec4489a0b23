// Emscripten's C library starts with a file creation mask of 0777, so a file
// made with mode 0666 & ~umask (as every save is) would have no permissions
// and could not be read back. Every WebAssembly program here starts with the
// mask a desktop shell gives, 022.
#include <sys/stat.h>

namespace {

struct UsualMask {
    UsualMask() {
        umask(022);
    }
};

UsualMask usual_mask;

} // namespace
