// The progress screen: title row, shaded backdrop, the status window with the
// start point and four live fields, and the output window where raised lines
// scroll past. Shown only when standard output is a capable terminal.
#ifndef ZANDREL_RUN_PROGRESS_SCREEN_H_
#define ZANDREL_RUN_PROGRESS_SCREEN_H_

// Decides once, at start-up, whether the screen is shown for this run.
void StartScreenServices();
// True while the windows are built (between BuildScreen and CloseScreen).
bool ScreenIsBuilt();

void BuildScreen();
void ShowStartPoint();
void ShowProgress();
void CloseScreen();

#endif  // ZANDREL_RUN_PROGRESS_SCREEN_H_
