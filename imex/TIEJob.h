// The job information of a data object (what the design says about itself and the units the
// job wants its values in) and the records a job carries for the library's own use.
#pragma once

#include <vector>

#include "imex/CVrxStringT.h"
#include "imex/ImexTypes.h"

class IMEX_API TIEJobInfo {
public:
  TIEJobInfo() = default;
  virtual ~TIEJobInfo();
  TIEJobInfo(const TIEJobInfo &) = default;
  TIEJobInfo &operator=(const TIEJobInfo &) = default;

  // The units the importer delivers its values in (EIEDistUnits, EIEAngleUnits; 0 and 0,
  // metres and decimal degrees, by default). An unknown code counts as the default.
  void SetDistUnits(int units) { m_distUnits = units; }
  int GetDistUnits() const { return m_distUnits; }
  void SetAngleUnits(int units) { m_angleUnits = units; }
  int GetAngleUnits() const { return m_angleUnits; }

  // The first text: the name of the application that wrote the design.
  const CVrxStringT &GetApplication() const { return m_application; }
  void SetApplication(const CVrxStringT &text) { m_application = text; }
  // The application's maker.
  const CVrxStringT &GetManufacturer() const { return m_manufacturer; }
  void SetManufacturer(const CVrxStringT &text) { m_manufacturer = text; }
  // The design's project name and description.
  const CVrxStringT &GetProjectName() const { return m_projectName; }
  void SetProjectName(const CVrxStringT &text) { m_projectName = text; }
  const CVrxStringT &GetProjectDescription() const { return m_projectDescription; }
  void SetProjectDescription(const CVrxStringT &text) { m_projectDescription = text; }

private:
  int m_distUnits = eIEDistMetre;
  int m_angleUnits = eIEAngleDegrees;
  CVrxStringT m_application;
  CVrxStringT m_manufacturer;
  CVrxStringT m_projectName;
  CVrxStringT m_projectDescription;
};

// One entry of a job's lists: a name and a value.
struct IMEX_API TIEJobEntry {
  CVrxStringT name;
  int value = 0;
};

// The names a job exports for one kind of content.
class IMEX_API TIEJobExportList {
public:
  using EDataType = EIEDataType;

  explicit TIEJobExportList(EDataType type) : m_type(type) {}
  virtual ~TIEJobExportList();

  EDataType GetDataType() const { return m_type; }
  void AddName(const CVrxStringT &name) { m_names.push_back(name); }
  int GetNumberOfNames() const { return static_cast<int>(m_names.size()); }
  // The name at the index, or an empty text outside the list.
  CVrxStringT GetNameAt(int index) const;

private:
  EDataType m_type;
  std::vector<CVrxStringT> m_names;
};
