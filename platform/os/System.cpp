/*
 * Keeps the pointer setSystem stores and sys() dereferences, aborting when none is set.
 */
#include "platform/os/System.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
System* current = nullptr;
}

System& sys() {
    if (!current) {
        std::fputs("tivanel: no system layer installed\n", stderr);
        std::abort();
    }
    return *current;
}

void setSystem(System* s) {
    // Not owned: the object must outlive its use.
    current = s;
}

} // namespace platform
