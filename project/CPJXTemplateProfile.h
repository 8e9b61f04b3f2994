// A cross-section template of the road model as a profile of the project's library: what the
// project file keeps as the template library road.
#pragma once

#include <memory>

#include "project/CPJXProfile.h"
#include "roads/CGeoTemplate.h"

class CPJXTemplateProfile : public CPJXProfile {
public:
  CPJXTemplateProfile() = default;
  explicit CPJXTemplateProfile(const CGeoTemplate &templ) : m_template(templ) {}

  static std::unique_ptr<CPJXProfile> Make(const CGeoTemplate &templ) {
    return std::make_unique<CPJXTemplateProfile>(templ);
  }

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
