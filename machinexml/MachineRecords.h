// Every record of the machine configuration document, for a host that uses them all. One line
// per record header.
#pragma once

#include "machinexml/records/XMLControlInterface.h"
#include "machinexml/records/XMLGuidanceRecords.h"
#include "machinexml/records/XMLIndicatorRecords.h"
#include "machinexml/records/XMLLinkRecords.h"
#include "machinexml/records/XMLOffsetRecords.h"
#include "machinexml/records/XMLOrientationSensorRecords.h"
#include "machinexml/records/XMLSensorRecords.h"
#include "machinexml/records/XMLTuningRecords.h"
