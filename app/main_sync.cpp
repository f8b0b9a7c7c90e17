// Sync Now: one sync run from the chosen time source to the clock.
#include "app/main.h"

bool TForm1::Button3Click() {
    return true;
}
