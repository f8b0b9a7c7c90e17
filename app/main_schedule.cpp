// The one-second tick that starts scheduled runs.
#include "app/main.h"

void TForm1::Timer1Timer() {}
