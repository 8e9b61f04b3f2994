// The thirteen records of the site configuration document (CXMLSiteFile). Each is a plain
// struct with one field per child element, each field named as its element; the lists are
// named as the text below says. The document stores the values unchanged and interprets
// none of them (the units record carries the units settings' selections, the rest belongs
// to the host).
//
// Secrets: SupervisorPassword and GSMPin are kept in the document in clear text, because the
// format holds them so; the document layer never copies them into an error text or a log.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/GeoConstants.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// <Units>: the fourteen unit and display selections, the supervisor lock-down lists and
// password, and the bearing options.
struct XMLUnits {
  DWORD HorizontalDistance = 0;
  DWORD DistancePrecision = 0;
  DWORD VerticalDistance = 0;
  DWORD Length = 0;
  DWORD Angles = 0;
  DWORD Bearings = 0;
  DWORD VerticalCircle = 0;
  DWORD Grade = 0;
  DWORD GradePrecision = 0;
  DWORD Stationing = 0;
  DWORD Area = 0;
  DWORD Volume = 0;
  DWORD Coords = 0;
  DWORD Dimension = 1;
  std::vector<DWORD> LockedMenuItems;                    // one <LockedMenuItem> each
  std::map<WORD, std::vector<DWORD>> LockedDialogCtrls;  // one <LockedDialogCtrl> per dialog id
  CString SupervisorPassword;
  bool UseBearings = false;
  double BearingOffset = geo_null;
  friend bool operator==(const XMLUnits &, const XMLUnits &) = default;
};

// <ImportExport>: the last used import/export choice and its text-file layout options.
struct XMLImportExportData {
  CString LastUsed;
  bool FixedWidthField = false;
  CString Delimiter;
  int32_t Justification = 0;
  int32_t Precision = 0;
  friend bool operator==(const XMLImportExportData &, const XMLImportExportData &) = default;
};

// <Project>: the path of the current project file.
struct XMLProject {
  CString Filename;
  friend bool operator==(const XMLProject &, const XMLProject &) = default;
};

// <ComplexSlopeReference>, inside <SiteParameters>; keyed by Name.
struct XMLComplexSlopeReference {
  CString Name;
  int32_t Bucket = 0;
  int32_t Laser = 0;
  friend bool operator==(const XMLComplexSlopeReference &, const XMLComplexSlopeReference &) = default;
};

// <BluetoothDeviceInfo>, inside <SiteParameters>; keyed by Name.
struct XMLBTDeviceInfo {
  CString Address;
  CString Name;
  friend bool operator==(const XMLBTDeviceInfo &, const XMLBTDeviceInfo &) = default;
};

// <SiteParameters>: files, intervals, the site server, and two lists kept inside the element.
struct XMLSiteParameters {
  CString LastMachineFile;
  CString LastProjectFile;
  CString CurrentResourceFile;
  double LightBarZoneWidth = 0;
  double DefaultContourInterval = 0;
  double DefaultStationInterval = 0;
  double DefaultPlaneGridInterval = 0;
  CString SiteServerName;
  int32_t SiteServerPort = 0;
  int32_t SiteConnectionTimeout = 0;
  double LastPolylineOffset = 0;
  std::vector<XMLComplexSlopeReference> ComplexSlopeReferences;
  std::vector<XMLBTDeviceInfo> BluetoothDevices;
  friend bool operator==(const XMLSiteParameters &, const XMLSiteParameters &) = default;
};

// <TopoParameters>: topography logging.
struct XMLTopoParameters {
  bool Active = false;
  int32_t Method = 0;
  int32_t TimeInterval = 0;
  int32_t LogPosition = 0;
  double MinDistance = 0;
  double ElevationOffset = 0;
  CString Layer;
  friend bool operator==(const XMLTopoParameters &, const XMLTopoParameters &) = default;
};

// <HoleParameters>: the site's drill-hole parameters.
struct XMLHoleParameters {
  int32_t HoleDirectionSource = 0;
  double HoleDiameter = 0;
  double HoleDirection = 0;
  double HoleAngle = 0;
  double HoleBurden = 0;
  double HoleSpacing = 0;
  int32_t HoleDepthSource = 0;
  double HoleDepth = 0;
  double HoleExtension = 0;
  int32_t HoleNumbering = 0;
  CString HoleStartRow;
  CString HoleStartCol;
  friend bool operator==(const XMLHoleParameters &, const XMLHoleParameters &) = default;
};

// <SiteMachineClient>: the machine client's current operator, activity, delay and material.
struct XMLSiteMachineClient {
  CString CurrentOperator;
  CString CurrentActivity;
  CString CurrentDelay;
  CString CurrentMaterial;
  CString ClientName;
  DWORD LastSelectedClient = 0;
  DWORD LastAssignedTask = 0;
  friend bool operator==(const XMLSiteMachineClient &, const XMLSiteMachineClient &) = default;
};

// <NEE>: a named grid coordinate; keyed by Name.
struct XMLNEE {
  CString Name;
  double Northing = 0;
  double Easting = 0;
  double Elevation = 0;
  friend bool operator==(const XMLNEE &, const XMLNEE &) = default;
};

// <Colour>: a named colour; keyed by Name.
struct XMLColour {
  CString Name;
  int32_t Red = 0;
  int32_t Green = 0;
  int32_t Blue = 0;
  friend bool operator==(const XMLColour &, const XMLColour &) = default;
};

// A named set of yes/no flags: the element is named by Name, each child by its flag's name
// (both must be XML names). The map is ordered by UTF-16 code units, the order of the children.
struct XMLFlags {
  CString Name;
  std::map<CString, bool> FlagValues;
  friend bool operator==(const XMLFlags &, const XMLFlags &) = default;
};

// <BaseStationData>: the GNSS base station, with <Radio> and <LastWGS84> inside it. The last
// position is stored multiplied by 1,000,000; an unset coordinate is stored as 0, as the
// readers of these documents expect.
struct XMLBaseStationData {
  CString Type;
  int32_t Port = 0;
  int32_t PortIndex = 0;
  DWORD BaudRate = 0;
  CString CorrectionType;
  CString GSMPin;
  double Latitude = 0;
  double Longitude = 0;
  double Height = 0;
  double AntennaHeight = 0;
  CString AntennaType;
  bool UseCoop = false;
  bool UseMultiPath = false;
  bool UseGlonass = false;
  bool UseGalileo = false;
  bool UseBeidou = false;
  bool UseQZSS = false;
  bool AntennaHeightMeasuredToBase = false;
  CString BaseDescription;
  friend bool operator==(const XMLBaseStationData &, const XMLBaseStationData &) = default;
};
