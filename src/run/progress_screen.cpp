#include "run/progress_screen.h"

// Plain console for now: the full-screen display is not built yet.
void StartScreenServices() {}
bool ScreenIsBuilt() { return false; }
void BuildScreen() {}
void ShowStartPoint() {}
void ShowProgress() {}
void CloseScreen() {}
