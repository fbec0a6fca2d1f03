// The program's text screen and window service, and whether and how a
// terminal shows them. The progress screen draws on `Screen`; the terminal
// follows at a steady pace, so drawing stays cheap however fast lines come.
#ifndef ZANDREL_RUN_SCREEN_DEVICE_H_
#define ZANDREL_RUN_SCREEN_DEVICE_H_

#include "platform/text_screen.h"
#include "platform/window_service.h"

extern crt::TextScreen Screen;
extern crt::WindowService Windows;

// True when a terminal can show the screen: standard output is one, TERM
// names one that is not "dumb", and it has at least 80 columns and 25 rows.
bool TerminalSuitsScreen(bool is_terminal, const char* term, int rows, int cols);

// Starts both services on a blank screen and decides, once, whether a
// terminal will show it. Sends nothing to the terminal.
void StartScreenDevice();

// As StartScreenDevice, but the screen is shown nowhere and every pause of
// the growing effect goes to `pause`: the screen as a model alone.
void StartScreenModelOnly(bool monochrome, crt::EffectPause pause);

// True when the screen is to be drawn for this run. Takes the terminal over
// when one was chosen; false leaves the run on plain console lines.
bool OpenScreenDevice();

// Brings the terminal up to date with Screen: at most every 40 ms, or now
// when `force` (a window came or went, a read is about to wait).
void PresentScreen(bool force);

// True when a PresentScreen(false) now would reach the terminal, and always
// for the model alone, whose every state may be looked at. Drawing that no one
// will see can wait until this says so.
bool PresentDue();

// Called before the terminal is brought up to date, so what waited to be
// drawn is drawn first.
using BeforePresentHook = void (*)();
void SetBeforePresentHook(BeforePresentHook hook);

// Gives the terminal back as it was found. Nothing when none is open.
void CloseScreenDevice();

#endif  // ZANDREL_RUN_SCREEN_DEVICE_H_
