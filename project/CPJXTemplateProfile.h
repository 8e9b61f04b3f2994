// A profile of the project's library that is a road cross-section template: the form in
// which the project file stores its profiles (as the templates of a road).
#pragma once

#include <memory>

#include "project/CPJXProfile.h"
#include "roads/CGeoTemplate.h"

class CPJXTemplateProfile : public CPJXProfile {
public:
  CPJXTemplateProfile() = default;
  explicit CPJXTemplateProfile(const CGeoTemplate &profile) : m_template(profile) {}

  const CString &Name() const override { return m_template.Name(); }
  std::unique_ptr<CPJXProfile> Clone() const override { return std::make_unique<CPJXTemplateProfile>(*this); }
  bool Assign(const CPJXProfile &other) override {
    const auto *o = dynamic_cast<const CPJXTemplateProfile *>(&other);
    if (!o) return false;
    m_template = o->m_template;
    return true;
  }

  const CGeoTemplate &Template() const { return m_template; }
  CGeoTemplate &Template() { return m_template; }

private:
  CGeoTemplate m_template;
};
