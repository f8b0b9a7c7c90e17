// Reading and writing the settings file beside the executable.
#include "app/main.h"

void TForm1::LoadSettings() {}

void TForm1::SaveSettings() {}
