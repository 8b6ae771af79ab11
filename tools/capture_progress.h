// capture_progress.h -- one line on standard error about a long capture: in
// place on a terminal, a plain line every few seconds in a log, nothing for
// runs of a few seconds.
#pragma once

// The show, from the start of the program, ends about here (virtual time):
// the estimate of a run's length when no --until gives it.
constexpr double Capture_ShowLength = 167.0;

void Progress_Start(bool enabled, bool tty, double total);
// Virtual time now and the pictures written so far; last: the closing line.
void Progress_Update(double now, long frames, bool last = false);
// Ends a progress line left in place on the terminal, so a message that
// follows starts on a line of its own.
void Progress_Break();
// No closing line (the run was stopped).
void Progress_Silence();
