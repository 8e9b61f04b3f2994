// A cross-section profile kept in the project's library of profiles (CPJXFile's profile
// operations), the most recently used first. The project needs of a profile only its name and
// copies of it, so it holds profiles through this interface; the road model's cross-section
// templates take part through an adapter that implements it.
#pragma once

#include <memory>

#include "platform/CString.h"

class CPJXProfile {
public:
  virtual ~CPJXProfile() = default;

  virtual const CString &Name() const = 0;
  // A copy of this profile, of its own class.
  virtual std::unique_ptr<CPJXProfile> Clone() const = 0;
  // This profile becomes a copy of the other (a profile of the same class); false when it
  // cannot take it.
  virtual bool Assign(const CPJXProfile &other) = 0;
};
