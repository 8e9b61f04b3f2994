// Support of the user-interface tests: a sound output that records what it is asked to play,
// installed for the life of the object, and the host's sound module "uix04" with its four
// sounds, loaded for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Sound.h"

class RecordingSoundOutput : public platform::ISoundOutput {
public:
  RecordingSoundOutput() { m_previous = platform::SetSoundOutput(this); }
  ~RecordingSoundOutput() override { platform::SetSoundOutput(m_previous); }
  void PlayAsync(const std::u16string &module, const std::u16string &name, const std::vector<uint8_t> &) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_played.push_back(module + u":" + name);
  }
  // "module:name" of each sound, in order.
  std::vector<std::u16string> Played() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::u16string> m_played;
  platform::ISoundOutput *m_previous = nullptr;
};

class SoundModule {
public:
  explicit SoundModule(std::vector<const char16_t *> names = {u"SUCCESS", u"SUCCESS2", u"FAILURE", u"DOORBELL"}) {
    m_module = platform::LoadModule(u"uix04");
    for (const char16_t *name : names) platform::AddWaveResource(m_module, name, {'R', 'I', 'F', 'F'});
  }
  ~SoundModule() { platform::FreeModule(m_module); }
  SoundModule(const SoundModule &) = delete;
  SoundModule &operator=(const SoundModule &) = delete;

private:
  HMODULE m_module;
};
