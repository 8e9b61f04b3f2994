/*
 * Keeps the configurations in a vector that Find searches from front to back for the add, get and
 * select methods. The selection is stored as a name, not a pointer, so it can outlive the
 * configuration it names and is looked up afresh by each GetSelectedConfiguration. The predicate
 * conversions share two templates over constant text tables, in which a text's position is the
 * enumerator's value.
 */
#include "machinexml/AsBuiltUpdateParameters.h"

#include <span>
#include <stdexcept>
#include <string>

#include "platform/TextCodec.h"

namespace {

using Params = AsBuiltUpdateParameters;

constexpr const WCHAR *kDefault = u"default";

[[noreturn]] void Fail(const std::string &text) { throw std::runtime_error(text); }

// The result ends up in what() of the exception, which AsBuiltOperation of the machine document
// decodes as Windows-1252, so both ends must keep the same code page.
std::string Narrow(const CString &name) { return platform::Utf16ToCp1252(name.view()); }

// One predicate's texts, indexed by value, and its name in the error texts.
struct PredicateTexts {
  const char *name;
  // A view that owns nothing: the array behind it must live as long as the table, as the constants
  // below do.
  std::span<const WCHAR *const> texts;
};

constexpr const WCHAR *kElevation[] = {u"always", u"lower", u"higher"};
constexpr const WCHAR *kDirection[] = {u"always", u"forward", u"reverse"};
constexpr const WCHAR *kValveControl[] = {u"always", u"manual", u"automatic"};
// "fixed" stands first because PositionQualityPredicate has Fixed at 0; the other tables begin
// with "always".
constexpr const WCHAR *kPositionQuality[] = {u"fixed", u"always"};
constexpr const WCHAR *kDesignProximity[] = {u"always", u"in_boundary", u"in_vertical"};

constexpr PredicateTexts kElevationTexts{"ElevationPredicate", kElevation};
constexpr PredicateTexts kDirectionTexts{"DirectionPredicate", kDirection};
constexpr PredicateTexts kValveControlTexts{"ValveControlPredicate", kValveControl};
constexpr PredicateTexts kPositionQualityTexts{"PositionQualityPredicate", kPositionQuality};
constexpr PredicateTexts kDesignProximityTexts{"DesignProximityPredicate", kDesignProximity};

template <class E>
CString ToText(const PredicateTexts &t, E value) {
  const auto v = static_cast<int32_t>(value);
  // With three texts, 2 passes and 3 throws, so a value cast from some other integer can't index
  // past the table.
  if (v < 0 || static_cast<size_t>(v) >= t.texts.size()) Fail(std::string("Invalid ") + t.name + " - out of range");
  return t.texts[static_cast<size_t>(v)];
}

template <class E>
E FromText(const PredicateTexts &t, const CString &text) {
  // For example, "reverse" matches at position 2 of the direction table and becomes Reverse.
  for (size_t v = 0; v < t.texts.size(); ++v)
    if (text == t.texts[v]) return static_cast<E>(v);
  Fail(std::string("Invalid ") + t.name + " - string not recognised");
}

} // namespace

// The pointer leads into the vector, so adding or removing a configuration can leave it dangling.
// The references returned by the getters have the same limit.
const Params::Configuration *Params::Find(const CString &name) const {
  for (const Configuration &c : m_configurations)
    if (c.Name == name) return &c;
  return nullptr;
}

void Params::AddConfiguration(const Configuration &configuration) {
  // Testing before the append keeps names unique, so the first match of a lookup is also the only
  // one.
  if (Find(configuration.Name)) Fail("Duplicate configuration: " + Narrow(configuration.Name));
  m_configurations.push_back(configuration);
}

void Params::RemoveConfiguration(const CString &name) {
  for (auto it = m_configurations.begin(); it != m_configurations.end(); ++it)
    if (it->Name == name) {
      // The erase invalidates the iterator, so the loop has to end here. The selected name stays
      // as it was: once its configuration is gone, GetSelectedConfiguration throws until the name
      // exists again or another is selected.
      m_configurations.erase(it);
      return;
    }
}

const Params::Configuration &Params::GetConfiguration(const CString &name) const {
  if (const Configuration *c = Find(name)) return *c;
  Fail("Configuration not found: " + Narrow(name));
}

const Params::Configuration &Params::TryGetConfiguration(const CString &name) const {
  if (const Configuration *c = Find(name)) return *c;
  if (const Configuration *c = Find(kDefault)) return *c;
  Fail("Configuration not found: " + Narrow(name) + " or default");
}

CString Params::SelectConfiguration(const CString &name) {
  if (Find(name)) {
    m_selected = name;
    return m_selected;
  }
  // With only "default" present, selecting "night" arrives here and returns "default".
  m_selected = kDefault;
  if (!Find(kDefault)) Fail("Select failed - configuration not found: " + Narrow(name) + " or default");
  return m_selected;
}

const Params::Configuration &Params::GetSelectedConfiguration() const {
  if (const Configuration *c = Find(m_selected)) return *c;
  Fail("Selected configuration not found: " + Narrow(m_selected));
}

CString Params::ElevationPredicate_ToString(ElevationPredicate value) { return ToText(kElevationTexts, value); }
CString Params::DirectionPredicate_ToString(DirectionPredicate value) { return ToText(kDirectionTexts, value); }
CString Params::ValveControlPredicate_ToString(ValveControlPredicate value) { return ToText(kValveControlTexts, value); }
CString Params::PositionQualityPredicate_ToString(PositionQualityPredicate value) {
  return ToText(kPositionQualityTexts, value);
}
CString Params::DesignProximityPredicate_ToString(DesignProximityPredicate value) {
  return ToText(kDesignProximityTexts, value);
}

Params::ElevationPredicate Params::ElevationPredicate_FromString(const CString &text) {
  return FromText<ElevationPredicate>(kElevationTexts, text);
}
Params::DirectionPredicate Params::DirectionPredicate_FromString(const CString &text) {
  return FromText<DirectionPredicate>(kDirectionTexts, text);
}
Params::ValveControlPredicate Params::ValveControlPredicate_FromString(const CString &text) {
  return FromText<ValveControlPredicate>(kValveControlTexts, text);
}
Params::PositionQualityPredicate Params::PositionQualityPredicate_FromString(const CString &text) {
  return FromText<PositionQualityPredicate>(kPositionQualityTexts, text);
}
Params::DesignProximityPredicate Params::DesignProximityPredicate_FromString(const CString &text) {
  return FromText<DesignProximityPredicate>(kDesignProximityTexts, text);
}
