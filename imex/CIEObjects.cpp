#include "imex/CIEObjects.h"

CIEStation::~CIEStation() = default;
CIEDrawProperties::~CIEDrawProperties() = default;
CIEDrawPointProperties::~CIEDrawPointProperties() = default;
CIECodeDescription::~CIECodeDescription() = default;
CIEObject::~CIEObject() = default;
CIEDesignPoint::~CIEDesignPoint() = default;
CIEPolyLine::~CIEPolyLine() = default;
CIEArc::~CIEArc() = default;

const CIEStation *CIEPolyLine::GetStation(int index) const {
  if (index < 0 || index >= GetNumberOfStations()) return nullptr;
  return &m_stations[static_cast<size_t>(index)];
}
