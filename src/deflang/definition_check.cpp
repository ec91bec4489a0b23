// The compiler's checking mode.
#include "deflang/definition_check.h"

DefinitionCheck definition_check;

void abandon_definition(const DefinitionDiagnostic& diagnostic) {
    throw DefinitionAbandoned{diagnostic};
}

void reset_definition_check() {
    // This also clears `active` and `path`, so a caller sets them after the reset.
    definition_check = DefinitionCheck{};
    // Offset 0 is a real file position, so -1 means none recorded.
    definition_check.parameter_start = -1;
    definition_check.element_start = -1;
}
