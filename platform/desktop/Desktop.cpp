/*
 * Keeps the one desktop pointer, not owned, that setDesktop replaces and desktop() hands out,
 * aborting while null.
 */
#include "platform/desktop/Desktop.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
Desktop* current = nullptr;
}

Desktop& desktop() {
    if (!current) {
        std::fputs("tivanel: no desktop layer installed\n", stderr);
        std::abort();
    }
    return *current;
}

void setDesktop(Desktop* d) {
    current = d;
}

} // namespace platform
