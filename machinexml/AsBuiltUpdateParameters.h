// The rules that decide when the machine's positions contribute to the as-built surface data:
// named configurations, each a set of conditions (predicates) on elevation, direction of
// travel, valve control, position quality and nearness to the design, and the name of the
// selected configuration. The configuration named "default" is the one selection falls back
// to; the machine document requires it, this class does not. The host evaluates the rules;
// the library stores, selects and converts them (the machine document keeps them under a
// Machine element: CXMLMachineFile's CreateRecord, ExtractRecord, ModifyRecord and
// RemoveRecord of AsBuiltUpdateParameters).
//
// Names are compared exactly (letter case counts); every lookup takes the first match. A
// failure throws std::runtime_error with an English text (names in it in Windows-1252); the
// object is then unchanged, but for a failed SelectConfiguration, which leaves "default"
// selected.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class AsBuiltUpdateParameters {
public:
  // The predicates, 0 being each one's default; their texts (also their values in the
  // document) are in the comments.
  enum class ElevationPredicate : int32_t { Always = 0, Lower = 1, Higher = 2 };         // always|lower|higher
  enum class DirectionPredicate : int32_t { Always = 0, Forward = 1, Reverse = 2 };      // always|forward|reverse
  enum class ValveControlPredicate : int32_t { Always = 0, Manual = 1, Automatic = 2 };  // always|manual|automatic
  enum class PositionQualityPredicate : int32_t { Fixed = 0, Always = 1 };               // fixed|always
  enum class DesignProximityPredicate : int32_t { Always = 0, InBoundary = 1, InVertical = 2 }; // always|in_boundary|in_vertical

  struct Configuration {
    CString Name = u"default";
    ElevationPredicate Elevation = ElevationPredicate::Always;
    DirectionPredicate Direction = DirectionPredicate::Always;
    ValveControlPredicate ValveControl = ValveControlPredicate::Always;
    PositionQualityPredicate PositionQuality = PositionQualityPredicate::Fixed;
    DesignProximityPredicate DesignProximity = DesignProximityPredicate::Always;
    double DesignProximityLimit = 0.0; // what the design proximity predicate compares with
    friend bool operator==(const Configuration &, const Configuration &) = default;
  };

  // No configuration; "default" selected.
  AsBuiltUpdateParameters() = default;

  // Appends a copy; "Duplicate configuration: <name>" when one of that name exists.
  void AddConfiguration(const Configuration &configuration);
  // Erases the first configuration of that name, if any.
  void RemoveConfiguration(const CString &name);
  // "Configuration not found: <name>" when there is none.
  const Configuration &GetConfiguration(const CString &name) const;
  // The configuration of that name, else the one named "default"; neither:
  // "Configuration not found: <name> or default".
  const Configuration &TryGetConfiguration(const CString &name) const;
  // Selects the configuration of that name, else "default", and returns the name selected;
  // neither: "Select failed - configuration not found: <name> or default", "default" selected.
  CString SelectConfiguration(const CString &name);
  // "Selected configuration not found: <name>" when the selected name names none.
  const Configuration &GetSelectedConfiguration() const;
  const CString &GetSelectedConfigurationName() const { return m_selected; }
  const std::vector<Configuration> &GetConfigurations() const { return m_configurations; }

  // The texts of the predicates. ToString throws "Invalid <Enumeration> - out of range" for
  // a value outside the table; FromString takes a text exactly as written and throws
  // "Invalid <Enumeration> - string not recognised" for any other.
  static CString ElevationPredicate_ToString(ElevationPredicate value);
  static CString DirectionPredicate_ToString(DirectionPredicate value);
  static CString ValveControlPredicate_ToString(ValveControlPredicate value);
  static CString PositionQualityPredicate_ToString(PositionQualityPredicate value);
  static CString DesignProximityPredicate_ToString(DesignProximityPredicate value);
  static ElevationPredicate ElevationPredicate_FromString(const CString &text);
  static DirectionPredicate DirectionPredicate_FromString(const CString &text);
  static ValveControlPredicate ValveControlPredicate_FromString(const CString &text);
  static PositionQualityPredicate PositionQualityPredicate_FromString(const CString &text);
  static DesignProximityPredicate DesignProximityPredicate_FromString(const CString &text);

  friend bool operator==(const AsBuiltUpdateParameters &, const AsBuiltUpdateParameters &) = default;

private:
  const Configuration *Find(const CString &name) const;

  std::vector<Configuration> m_configurations; // in the order they were added
  CString m_selected = u"default";
};
