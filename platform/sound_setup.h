// sound_setup.h -- the sound library's set-up box on the text screen, and the
// file that remembers its choice between runs.
#pragma once
#include <string>
#include <vector>

// Shows the box over the text screen (put back afterwards) with the items to
// choose from, `sel` highlighted, and `whyNone` (when not empty) saying why
// "No sound" is all there is. Keys come through the BIOS keyboard service.
// Returns the item chosen with Enter, or -1 when the user left with Escape.
int SoundSetup_Run(const std::vector<std::string>& items, int sel, const std::string& whyNone);

// The choice kept in "SNDSETUP.CFG" (one line, the item's name); "" when none.
std::string SoundSetup_ReadChoice();
void SoundSetup_WriteChoice(const std::string& name);
