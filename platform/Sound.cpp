/*
 * Hands wave resources to a replaceable output held in an atomic pointer that is never null, so
 * playing needs no check. Installed outputs are not owned here.
 */
#include "platform/Sound.h"

#include <atomic>

#include "platform/Resources.h"

namespace platform {

namespace {

class SilentOutput : public ISoundOutput {
public:
  void PlayAsync(const std::u16string &, const std::u16string &, const std::vector<uint8_t> &) override {}
};

SilentOutput g_silent;
std::atomic<ISoundOutput *> g_output{&g_silent};

} // namespace

ISoundOutput *SetSoundOutput(ISoundOutput *output) {
  ISoundOutput *previous = g_output.exchange(output ? output : &g_silent);
  // The silent default is reported as null, which, passed back in, installs it again.
  return previous == &g_silent ? nullptr : previous;
}

bool PlaySoundResource(const WCHAR *name, HMODULE module) {
  std::vector<uint8_t> wave;
  if (!module || !name || !FindWaveResource(module, name, wave)) return false;
  g_output.load()->PlayAsync(GetModuleName(module), name, wave);
  return true;
}

} // namespace platform
