/*
 * Each named helper passes a fixed resource name to the one function that looks up the host module
 * and starts the sound.
 */
#include "ui/Sounds.h"

#include "platform/Resources.h"
#include "platform/Sound.h"

void _play_sound_resource(const WCHAR *name) { platform::PlaySoundResource(name, platform::GetModuleHandleW(u"uix04")); }

void _successbeep() { _play_sound_resource(u"SUCCESS"); }
void _successbeep2() { _play_sound_resource(u"SUCCESS2"); }
void _failurebeep() { _play_sound_resource(u"FAILURE"); }
void _dingdong() { _play_sound_resource(u"DOORBELL"); }
