#pragma once
// launcher --show-settings: what the launcher reads from itself at start, printed
// on standard output.

// Loads the settings, the stored time and the image pack exactly as the window's
// start does, prints each setting under packsmith's option name (SettingsListing.h),
// the stored time as a date and the pack's identifiers in stored order, and
// returns the exit status: 0 when the window could start with them, 1 when the
// pack lacks an image the window needs (each named on standard error). Settings or
// a pack that are missing or damaged end the process with the start-up failure
// status (1), after the settings' box on standard error. Main thread; the current
// folder must be the launcher's own.
int ShowSettings();
