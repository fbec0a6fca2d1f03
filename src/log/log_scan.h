// Log lines as time stamps: "mm/dd/yy hh:mm" in columns 1-14, and the test that
// tells the lines after the previous run from those before it.
#ifndef ZANDREL_LOG_LOG_SCAN_H_
#define ZANDREL_LOG_LOG_SCAN_H_

#include "textutil/short_text.h"

// LogStamp's value before the first line: 01/01/80 00:00.
void SetLogStampStart();

// True when the line may carry a stamp: at least 12 characters, '/' third.
bool HasStampShape(const ShortText& line);

// LogStamp from columns 10-14 (time) and 1-8 (date) of the line, whatever they
// hold: a date that does not convert is BadDate, a bad time BadTime, a time
// field cut short 00:00.
void ParseLogStamp(const ShortText& line);

// True when LogStamp is later than LastRun (dates unsigned, times signed).
bool StampIsNewer();

#endif  // ZANDREL_LOG_LOG_SCAN_H_
