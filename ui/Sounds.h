// Feedback sounds: short wave sounds of the host's module "uix04" (found among the modules
// already loaded, never loaded here), played on the installed sound output
// (platform/Sound.h) without waiting. A module or sound that is missing is ignored. Safe to
// call from any thread.
#pragma once

#include "platform/WinTypes.h"

// Plays the wave resource of that name of the module "uix04".
void _play_sound_resource(const WCHAR *name);
void _successbeep();  // "SUCCESS"; it confirms a screenshot
void _successbeep2(); // "SUCCESS2"
void _failurebeep();  // "FAILURE"
void _dingdong();     // "DOORBELL"
