// The as-built update parameters in the machine document: one <AsBuiltUpdateParameters>
// element under the current Machine, written mostly as attributes, with a comment block and
// a schema sample for people who edit the file by hand:
//
//   <AsBuiltUpdateParameters selectedConfigurationName="night">
//       <!--These parameters define ...-->          thirteen lines of explanation
//       <!---->
//       <!--Configuration schema-->
//       <Configuration name="default|some_other_identifier">    the sample (read past)
//           <Elevation when="always|lower|higher"/>
//           ...
//       </Configuration>
//       <!--Live configurations-->
//       <Configuration name="default"/>                 every predicate at its default
//       <Configuration name="night">
//           <Direction when="forward"/>                 only the predicates not at 0
//           <DesignProximity when="in_boundary" limit="1.5000"/>
//       </Configuration>
//   </AsBuiltUpdateParameters>
//
// The limit is written with four decimals and a point whatever the process locale; a comma in
// its place (a document written elsewhere) reads as the point. The operations take no index
// and no parent: they always work on the current Machine. Failures, the errors the parameters
// throw included, become the last error behind the operation's prefix.
#include <stdexcept>

#include "machinexml/AsBuiltUpdateParameters.h"
#include "machinexml/AttributeReaders.h"
#include "machinexml/CXMLMachineFile.h"
#include "platform/TextCodec.h"

namespace {

using Params = AsBuiltUpdateParameters;

constexpr const WCHAR *kElement = u"AsBuiltUpdateParameters";
constexpr const WCHAR *kSelected = u"selectedConfigurationName";
constexpr const WCHAR *kCreatePrefix = u"CreateRecord(AsBuiltUpdateParameters): ";
constexpr const WCHAR *kExtractPrefix = u"ExtractRecord(AsBuiltUpdateParameters): ";
constexpr const WCHAR *kRemovePrefix = u"RemoveRecord(AsBuiltUpdateParameters): ";

// Kept as the documents in the field have them, spelling included.
constexpr const WCHAR *kExplanation[] = {
    u"These parameters define a set of one or more configurations that",
    u"determine when machines positions will contribute towards AsBuilt",
    u"surface data.  There must be at least one configuration named",
    u"default.  All attributes of a configuration are optional.  Where",
    u"an attribute is omitted from a configuration, when == always,",
    u"unless otherwise explicitly stated.",
    u"The selected configuration is the configuration that will be used",
    u"when multiple configurations are available.  Note that this",
    u"attribute will be overridden by the task definition when qx7r is",
    u"connected to Worknest3D.  If the selected configuration doesn't",
    u"exist, the 'default' configuration will be used instead.  This",
    u"attribute is optional and the 'default' configuration will be",
    u"selected if it is ommitted.",
};
constexpr const WCHAR *kPositionQualityNote[] = {
    u"Default: when == fixed.",
    u"Warning: when != fixed may result in extremely poor quality",
    u"         asbuilt surface information!",
};

// A DOM operation that failed.
struct DomFailure {
  platform::XmlStatus status;
};

void Check(platform::XmlStatus status) {
  if (status != platform::XmlStatus::Ok) throw DomFailure{status};
}

IXMLDOMNodePtr NewElement(const IXMLDOMNodePtr &doc, const WCHAR *name) {
  IXMLDOMNodePtr e = doc.CreateElement(name);
  if (!e) throw DomFailure{platform::XmlStatus::OutOfMemory};
  return e;
}

IXMLDOMNodePtr AppendElement(const IXMLDOMNodePtr &parent, const WCHAR *name) {
  IXMLDOMNodePtr e = NewElement(parent, name);
  Check(parent.AppendChild(e));
  return e;
}

void AppendComment(const IXMLDOMNodePtr &parent, const WCHAR *text) {
  IXMLDOMNodePtr c = parent.CreateComment(text);
  if (!c) throw DomFailure{platform::XmlStatus::OutOfMemory};
  Check(parent.AppendChild(c));
}

void SetAttribute(const IXMLDOMNodePtr &e, const WCHAR *name, const CString &value) {
  Check(e.SetAttribute(name, value.view()));
}

// The texts of a predicate joined with "|", as the sample shows them.
template <class E>
CString Joined(CString (*toText)(E), int count) {
  CString text;
  for (int v = 0; v < count; ++v) text += (v ? u"|" : u"") + toText(static_cast<E>(v));
  return text;
}

CString LimitText(double limit) {
  CString text;
  text.Format(u"%0.4lf", limit);
  return text;
}

// The predicate element `name` with its "when" when the value is not its default.
template <class E>
IXMLDOMNodePtr AppendPredicate(const IXMLDOMNodePtr &parent, const WCHAR *name, E value, CString (*toText)(E)) {
  if (static_cast<int32_t>(value) == 0) return {};
  const CString when = toText(value); // throws for a value outside the table
  IXMLDOMNodePtr e = AppendElement(parent, name);
  SetAttribute(e, u"when", when);
  return e;
}

// The whole element, built aside (not attached).
IXMLDOMNodePtr BuildElement(const IXMLDOMNodePtr &doc, const Params &parameters) {
  IXMLDOMNodePtr element = NewElement(doc, kElement);
  SetAttribute(element, kSelected, parameters.GetSelectedConfigurationName());
  for (const WCHAR *line : kExplanation) AppendComment(element, line);
  AppendComment(element, u"");
  AppendComment(element, u"Configuration schema");

  IXMLDOMNodePtr sample = AppendElement(element, u"Configuration");
  SetAttribute(sample, u"name", u"default|some_other_identifier");
  SetAttribute(AppendElement(sample, u"Elevation"), u"when", Joined(&Params::ElevationPredicate_ToString, 3));
  SetAttribute(AppendElement(sample, u"Direction"), u"when", Joined(&Params::DirectionPredicate_ToString, 3));
  SetAttribute(AppendElement(sample, u"ValveControl"), u"when", Joined(&Params::ValveControlPredicate_ToString, 3));
  for (const WCHAR *line : kPositionQualityNote) AppendComment(sample, line);
  SetAttribute(AppendElement(sample, u"PositionQuality"), u"when",
               Joined(&Params::PositionQualityPredicate_ToString, 2));
  IXMLDOMNodePtr proximity = AppendElement(sample, u"DesignProximity");
  SetAttribute(proximity, u"when", Joined(&Params::DesignProximityPredicate_ToString, 3));
  SetAttribute(proximity, u"limit", u"0.0");
  AppendComment(element, u"Live configurations");

  for (const Params::Configuration &c : parameters.GetConfigurations()) {
    IXMLDOMNodePtr config = AppendElement(element, u"Configuration");
    SetAttribute(config, u"name", c.Name);
    AppendPredicate(config, u"Elevation", c.Elevation, &Params::ElevationPredicate_ToString);
    AppendPredicate(config, u"Direction", c.Direction, &Params::DirectionPredicate_ToString);
    AppendPredicate(config, u"ValveControl", c.ValveControl, &Params::ValveControlPredicate_ToString);
    AppendPredicate(config, u"PositionQuality", c.PositionQuality, &Params::PositionQualityPredicate_ToString);
    if (IXMLDOMNodePtr e =
            AppendPredicate(config, u"DesignProximity", c.DesignProximity, &Params::DesignProximityPredicate_ToString))
      SetAttribute(e, u"limit", LimitText(c.DesignProximityLimit));
  }
  return element;
}

// The predicate `name` of a configuration element into `value`, when the element has one.
template <class E>
void ReadPredicate(const IXMLDOMNodePtr &config, const WCHAR *name, E &value, E (*fromText)(const CString &)) {
  if (IXMLDOMNodePtr e = config.ChildElement(name))
    value = fromText(machinexml::GetRequiredAttributeText(e, u"when"));
}

Params ReadElement(const IXMLDOMNodePtr &element) {
  Params parameters;
  for (IXMLDOMNodePtr c = element.FirstChild(); c; c = c.NextSibling()) {
    if (c.Type() != platform::XmlNodeType::Element || c.Name() != u"Configuration") continue;
    Params::Configuration config;
    config.Name = machinexml::GetRequiredAttributeText(c, u"name");
    if (config.Name.Find(u"default|") >= 0) continue; // the schema sample
    ReadPredicate(c, u"Elevation", config.Elevation, &Params::ElevationPredicate_FromString);
    ReadPredicate(c, u"Direction", config.Direction, &Params::DirectionPredicate_FromString);
    ReadPredicate(c, u"ValveControl", config.ValveControl, &Params::ValveControlPredicate_FromString);
    ReadPredicate(c, u"PositionQuality", config.PositionQuality, &Params::PositionQualityPredicate_FromString);
    if (IXMLDOMNodePtr e = c.ChildElement(u"DesignProximity")) {
      config.DesignProximity =
          Params::DesignProximityPredicate_FromString(machinexml::GetRequiredAttributeText(e, u"when"));
      config.DesignProximityLimit = machinexml::GetRequiredAttributeDouble(e, u"limit");
    }
    parameters.AddConfiguration(config);
  }
  (void)parameters.GetConfiguration(u"default");
  CString selected;
  if (machinexml::GetAttributeText(element, kSelected, selected) && !selected.IsEmpty())
    parameters.SelectConfiguration(selected);
  return parameters;
}

} // namespace

bool CXMLMachineFile::AsBuiltOperation(const WCHAR *prefix, const std::function<void()> &operation) {
  if (!m_open) return SetError(CString(prefix) + u"No DOM Document open");
  if (!m_pMachine) return SetError(CString(prefix) + u"No Machine Element");
  try {
    operation();
    return true;
  } catch (const DomFailure &failure) {
    return SetError(prefix + CString(platform::XmlStatusMessage(failure.status)));
  } catch (const std::runtime_error &error) {
    return SetError(prefix + CString(platform::Cp1252ToUtf16(error.what())));
  }
}

bool CXMLMachineFile::CreateRecord(const AsBuiltUpdateParameters &parameters) {
  return AsBuiltOperation(kCreatePrefix, [&] {
    IXMLDOMNodePtr element = BuildElement(m_pMachine, parameters);
    Check(m_pMachine.AppendChild(element));
    m_modified = true;
  });
}

bool CXMLMachineFile::ExtractRecord(AsBuiltUpdateParameters &parameters) {
  return AsBuiltOperation(kExtractPrefix, [&] {
    IXMLDOMNodePtr element = m_pMachine.ChildElement(kElement);
    if (!element) throw std::runtime_error("Element not found: AsBuiltUpdateParameters");
    parameters = ReadElement(element);
  });
}

// The new element is built before the old ones go, so a failure changes nothing; it stands
// at the end of the Machine.
bool CXMLMachineFile::ModifyRecord(const AsBuiltUpdateParameters &parameters) {
  return AsBuiltOperation(kCreatePrefix, [&] {
    IXMLDOMNodePtr element = BuildElement(m_pMachine, parameters);
    Check(m_pMachine.AppendChild(element));
    m_modified = true;
    for (IXMLDOMNodePtr old = m_pMachine.ChildElement(kElement); old != element; old = m_pMachine.ChildElement(kElement))
      Check(m_pMachine.RemoveChild(old));
  });
}

bool CXMLMachineFile::RemoveRecord(const AsBuiltUpdateParameters &) {
  return AsBuiltOperation(kRemovePrefix, [&] {
    for (IXMLDOMNodePtr old = m_pMachine.ChildElement(kElement); old; old = m_pMachine.ChildElement(kElement)) {
      Check(m_pMachine.RemoveChild(old));
      m_modified = true;
    }
  });
}
