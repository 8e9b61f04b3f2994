// A haul truck's haul-tracking settings and running haul state (<DumpTruck>), and the
// <HaulList> children such an element may hold from older hosts.
//
// The three times are 64-bit values carried as two 32-bit halves (...High: bits 63 to 32,
// ...Low: bits 31 to 0), each written and read as its own element; the halves are never
// joined. The eleven DWORD members are optional when read (a missing one keeps the value the
// caller passed); every other member is required.
//
// Reading or modifying a dump truck deletes every <HaulList> child of its element (no host
// reads them any more); a <HaulList> elsewhere is left alone. XMLHaulItem only selects the
// removal of one <HaulList>: none of its members is written or read.
#pragma once

#include "foundation/GeoConstants.h"
#include "machinexml/MachineRecord.h"

struct XMLDumpTruck {
  bool CheckForStopped = false;
  bool CheckForPreviousArea = false;
  bool CheckForAutoHaulCount = false;
  bool SaveHaulTracks = false;
  bool SaveDumpLoadSpots = false;
  bool ShowAllHaulTracks = false;
  bool CheckForInsidePolygon = false;
  double StoppingDistanceTolerance = 0.0;
  DWORD StoppingTimeTolerance = 0;
  double PreviousAreaDistanceTolerance = 0.0;
  double MinimumHaulTrackDistance = 0.0;
  DWORD MinimumHaulTrackDuration = 0;
  double MinimumLoadDumpSpotSeparation = 0.0;
  DWORD LoadCount = 0;
  bool HasLoad = false;
  bool NewStart = false;
  bool NewPosLogged = false;
  double TotalTravelDistance = 0.0;
  double LastLoadDumpDistance = 0.0;
  double LastDumpLoadDistance = 0.0;
  DWORD LastLoadDumpCycle = 0;
  DWORD LastDumpLoadCycle = 0;
  DWORD FirstLoadTimeHigh = 0;
  DWORD FirstLoadTimeLow = 0;
  DWORD LastLoadTimeHigh = 0;
  DWORD LastLoadTimeLow = 0;
  DWORD LastDumpTimeHigh = 0;
  DWORD LastDumpTimeLow = 0;
  double LastLoadPositionN = 0.0;
  double LastLoadPositionE = 0.0;
  double LastLoadPositionElev = 0.0;
  double LastDumpPositionN = 0.0;
  double LastDumpPositionE = 0.0;
  double LastDumpPositionElev = 0.0;
  double LastPositionN = 0.0;
  double LastPositionE = 0.0;
  double LastPositionElev = 0.0;
  double LastLoggedPositionN = 0.0;
  double LastLoggedPositionE = 0.0;
  double LastLoggedPositionElev = 0.0;
  CString CurPLLayer;
  CString PrevPLLayer;
  friend bool operator==(const XMLDumpTruck &, const XMLDumpTruck &) = default;
};

// One <HaulList> (found by position). Create writes it empty; nothing reads its content.
struct XMLHaulItem {
  bool ItemFlag1 = false;
  CString ItemText1;
  CString ItemText2;
  double ItemValue = geo_null;
  DWORD ItemNumber = geo_unset_uint;
  bool ItemFlag2 = false;
  friend bool operator==(const XMLHaulItem &, const XMLHaulItem &) = default;
};

MC_MACHINE_RECORD(XMLDumpTruck, WithCreateFlag)
MC_MACHINE_RECORD(XMLHaulItem, None)
