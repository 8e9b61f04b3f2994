// The objects of a dataset: design points, polylines and arcs, with the positions, stations
// and drawing properties they are made of. Every object has a type (EIEObjectType), a validity
// flag, a name, an optional layer (a name in the drawing dictionary; empty for none) and
// optional drawing properties.
#pragma once

#include <memory>
#include <vector>

#include "imex/CVrxStringT.h"
#include "imex/ImexTypes.h"

// A plan position: northing and easting, and whether they were given at all (an undefined
// position holds 0, 0).
struct IMEX_API CIEPosition2D {
  double north = 0;
  double east = 0;
  bool defined = false;

  CIEPosition2D() = default;
  CIEPosition2D(double n, double e) : north(n), east(e), defined(true) {}
  bool IsDefined() const { return defined; }
};

// A position in space: northing, easting, elevation.
struct IMEX_API CIEPosition3D {
  double north = 0;
  double east = 0;
  double elevation = 0;
};

// A station of a point or polyline: its position, whether it has an elevation (a plan-only
// station holds elevation 0), its notes and the bulge of the segment that starts at it
// (tan of a quarter of the arc's central angle, positive counter-clockwise; 0 for straight).
class IMEX_API CIEStation {
public:
  CIEStation() = default;
  CIEStation(double north, double east, double elevation, bool hasElevation = true)
      : m_north(north), m_east(east), m_elevation(hasElevation ? elevation : 0), m_hasElevation(hasElevation) {}
  virtual ~CIEStation();
  CIEStation(const CIEStation &) = default;
  CIEStation &operator=(const CIEStation &) = default;

  double GetNorth() const { return m_north; }
  double GetEast() const { return m_east; }
  double GetElevation() const { return m_elevation; }
  bool HasElevation() const { return m_hasElevation; }
  const CVrxStringT &GetNotes() const { return m_notes; }
  void SetNotes(const CVrxStringT &notes) { m_notes = notes; }
  double GetBulge() const { return m_bulge; }
  void SetBulge(double bulge) { m_bulge = bulge; }

private:
  double m_north = 0;
  double m_east = 0;
  double m_elevation = 0;
  bool m_hasElevation = false;
  CVrxStringT m_notes;
  double m_bulge = 0;
};

// Drawing properties: a colour (0x00BBGGRR), when one is set.
class IMEX_API CIEDrawProperties {
public:
  CIEDrawProperties() = default;
  explicit CIEDrawProperties(uint32_t color) : m_color(color), m_hasColor(true) {}
  virtual ~CIEDrawProperties();

  bool HasColor() const { return m_hasColor; }
  uint32_t GetColor() const { return m_color; }
  void SetColor(uint32_t color) { m_color = color; m_hasColor = true; }

private:
  uint32_t m_color = 0;
  bool m_hasColor = false;
};

// Drawing properties of points: a colour and a mark style (-1 for none; the design import
// draws the styles 0, 3 and 5 to 9).
class IMEX_API CIEDrawPointProperties : public CIEDrawProperties {
public:
  CIEDrawPointProperties() = default;
  ~CIEDrawPointProperties() override;
  int GetMarkStyle() const { return m_markStyle; }
  void SetMarkStyle(int style) { m_markStyle = style; }

private:
  int m_markStyle = -1;
};

// The code of a feature and what it means.
class IMEX_API CIECodeDescription {
public:
  CIECodeDescription() = default;
  explicit CIECodeDescription(const CVrxStringT &name, const CVrxStringT &description = {})
      : m_name(name), m_description(description) {}
  virtual ~CIECodeDescription();
  const CVrxStringT &GetName() const { return m_name; }
  const CVrxStringT &GetDescription() const { return m_description; }

private:
  CVrxStringT m_name;
  CVrxStringT m_description;
};

class IMEX_API CIEObject {
public:
  explicit CIEObject(int objectType) : m_type(objectType) {}
  virtual ~CIEObject();
  CIEObject(const CIEObject &) = delete;
  CIEObject &operator=(const CIEObject &) = delete;

  int GetObjectType() const { return m_type; }
  bool IsValid() const { return m_valid; }
  void SetValid(bool valid) { m_valid = valid; }
  const CVrxStringT &GetName() const { return m_name; }
  void SetName(const CVrxStringT &name) { m_name = name; }
  // The name of the object's layer in the drawing dictionary; empty when it has none.
  const CVrxStringT &GetLayerName() const { return m_layer; }
  void SetLayerName(const CVrxStringT &layer) { m_layer = layer; }
  // The object's own drawing properties; null when it has none.
  const CIEDrawProperties *GetDrawProperties() const { return m_draw.get(); }
  void SetDrawProperties(std::unique_ptr<CIEDrawProperties> properties) { m_draw = std::move(properties); }

private:
  int m_type;
  bool m_valid = true;
  CVrxStringT m_name;
  CVrxStringT m_layer;
  std::unique_ptr<CIEDrawProperties> m_draw;
};

// A point (type eIEObjDesignPoint, or eIEObjOtherPoint for a point of another kind): its
// station carries the position and the notes (the point's description); the code is the
// point's feature code.
//
// A design brings its points by the million: they are made in slabs of memory on large pages
// (memory of small pages costs a page fault every few points) instead of one heap block each.
class IMEX_API CIEDesignPoint : public CIEObject {
public:
  explicit CIEDesignPoint(const CIEStation &station, int objectType = eIEObjDesignPoint)
      : CIEObject(objectType), m_station(station) {}
  ~CIEDesignPoint() override;
  static void *operator new(std::size_t size);
  static void operator delete(void *block, std::size_t size);
  const CIEStation &GetStation() const { return m_station; }
  const CVrxStringT &GetCode() const { return m_code; }
  void SetCode(const CVrxStringT &code) { m_code = code; }

private:
  CIEStation m_station;
  CVrxStringT m_code;
};

// A polyline (type eIEObjPolyLine or eIEObjPolyLine3D): stations in order, each with the bulge
// of the segment that starts at it, and whether the last station joins the first.
class IMEX_API CIEPolyLine : public CIEObject {
public:
  explicit CIEPolyLine(int objectType = eIEObjPolyLine) : CIEObject(objectType) {}
  ~CIEPolyLine() override;
  void AddStation(const CIEStation &station) { m_stations.push_back(station); }
  int GetNumberOfStations() const { return static_cast<int>(m_stations.size()); }
  // The station at the index; null outside the polyline.
  const CIEStation *GetStation(int index) const;
  bool IsClosed() const { return m_closed; }
  void SetClosed(bool closed) { m_closed = closed; }

private:
  std::vector<CIEStation> m_stations;
  bool m_closed = false;
};

// An arc (type eIEObjArc) around its station (the centre). Data values: 0 the radius, 1 the
// start angle and 2 the end angle, angles counter-clockwise from east in the job's angle
// units; the arc runs counter-clockwise from the start angle to the end angle.
class IMEX_API CIEArc : public CIEObject {
public:
  enum DataValue { eRadius = 0, eStartAngle = 1, eEndAngle = 2 };
  CIEArc(const CIEStation &centre, double radius, double startAngle, double endAngle)
      : CIEObject(eIEObjArc), m_centre(centre), m_values{radius, startAngle, endAngle} {}
  ~CIEArc() override;
  const CIEStation &GetStation() const { return m_centre; }
  // The data value of that number; 0 for a number the arc does not have.
  double GetDataValue(int index) const { return index >= 0 && index < 3 ? m_values[index] : 0; }

private:
  CIEStation m_centre;
  double m_values[3];
};
