// The header of a Machine element (XMLMachine) and the three guidance enumerations that the
// machine document stores as text.
#pragma once

#include <cstdint>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "xmldoc/RecordPattern.h"

// The header record: the Machine element's "name" attribute and its header children, each
// child named as the field (see CXMLMachineFile::CreateHeader for their order).
struct XMLMachine {
  XMLMachine();

  CString CreatedBy; // the host application's version text
  CString Type = u"DefaultMachine";
  CString Name = u"Default"; // the Machine element's "name" attribute
  CString ElevationImplement;
  CString ElevationPOI;
  CString SteeringImplement;
  CString SteeringPOI;
  CString TopoImplement;
  CString TopoPOI;
  CString PositionCheckImplement;
  CString PositionCheckPOI;
  CString CurrentSensorType;
  CString CurrentMountPoint;
  CString CurrentPositionInput;
  CString CurrentControlType;
  CString CurrentSensorInput;
  DWORD Last2D3DButtonCombo = 0;
  int32_t SetPointIndex = 0;
  DWORD SectionViewTextLeft = 0;
  DWORD SectionViewTextMid = 0;
  DWORD SectionViewTextRight = 0;
  DWORD ProfileViewTextLeft = 0;
  DWORD ProfileViewTextMid = 0;
  DWORD ProfileViewTextRight = 0;
  DWORD PlanViewTextLeft = 0;
  DWORD PlanViewTextMid = 0;
  DWORD PlanViewTextRight = 0;
  DWORD TextViewTextLeft = 0x4000;
  bool CrossHairVisible = false;
  bool IsVirtual = false;

  friend bool operator==(const XMLMachine &, const XMLMachine &) = default;
};

// How the machine's heading is overridden: "None", "UpStationing", "DownStationing",
// "FixedAzimuth".
enum MachineHeadingOverride : int32_t {
  HeadingOverrideNone = 0,
  HeadingOverrideUpStationing = 1,
  HeadingOverrideDownStationing = 2,
  HeadingOverrideFixedAzimuth = 3,
};

// What the navigation along a road targets, stored as the enumerator's name without "Nav".
enum NAVIGATION_MODE : int32_t {
  NavRunningStation = 0,
  NavTransitionPts = 1,
  NavIntervalPts = 2,
  NavTransitionAndIntervalPts = 3,
  NavSpecificStation = 4,
  NavCrossSection = 5,
  NavClosestStation = 6,
  NavTransitionPtsHandV = 7,
  NavTransitionAndIntervalPtsHandV = 8,
};

// Where the navigation takes its elevation, stored as the enumerator's name without "NavElev".
enum NAVIGATION_ELEVATION_MODE : int32_t {
  NavElevSurface = 0,
  NavElevFeature = 1,
  NavElevUserdefinedGrade = 2,
  NavElevExtendGrade = 3,
  NavElevGradeInBetween = 4,
};

namespace machinexml {

// The text forms of the three enumerations: a value outside the table is written as the
// empty text, a text outside it (compared exactly) reads as 0, and a missing element leaves
// the member as it was. Record tables use them with xmldoc::Text.
extern const xmldoc::EnumTable kHeadingOverrideTexts;
extern const xmldoc::EnumTable kNavigationModeTexts;
extern const xmldoc::EnumTable kNavigationElevationModeTexts;

} // namespace machinexml
