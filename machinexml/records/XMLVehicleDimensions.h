// Two small records of a machine, each found by position:
// - XMLVehicleDimensions (<Dimensions>): the vehicle's outer size, written Width, Length,
//   Height (not in the members' order);
// - XMLAgScraper (<AgScraper>): the number of scrapers of an agricultural scraper.
// Every value is required when read and modified.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLVehicleDimensions {
  double Length = 0.0;
  double Width = 0.0;
  double Height = 0.0;
  friend bool operator==(const XMLVehicleDimensions &, const XMLVehicleDimensions &) = default;
};

struct XMLAgScraper {
  DWORD Scrapers = 0;
  friend bool operator==(const XMLAgScraper &, const XMLAgScraper &) = default;
};

MC_MACHINE_RECORD(XMLVehicleDimensions, WithCreateFlag)
MC_MACHINE_RECORD(XMLAgScraper, WithCreateFlag)
