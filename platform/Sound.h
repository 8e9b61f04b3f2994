// Sound output. The library plays short wave sounds from the resources of a module
// (platform/Resources.h) without waiting for them; where they go is an output that the host
// (or a test) installs. The default output plays nothing: the library needs no audio device
// and starts no player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

class ISoundOutput {
public:
  virtual ~ISoundOutput() = default;
  // Starts the sound and returns at once; a new sound replaces one still playing. May be
  // called from any thread.
  virtual void PlayAsync(const std::u16string &module, const std::u16string &name, const std::vector<uint8_t> &wave) = 0;
};

// Installs an output (null: the silent default) and returns the one installed before.
ISoundOutput *SetSoundOutput(ISoundOutput *output);

// Plays the wave resource `name` of `module` on the installed output without waiting; false,
// and nothing played, when the module is null or not loaded or has no such resource.
bool PlaySoundResource(const WCHAR *name, HMODULE module);

} // namespace platform
