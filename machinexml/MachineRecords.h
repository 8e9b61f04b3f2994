// Every record of the machine configuration document, for a host that uses them all. One line
// per record header.
#pragma once

#include "machinexml/records/XMLArbor9.h"
#include "machinexml/records/XMLComms.h"
#include "machinexml/records/XMLControlInterface.h"
#include "machinexml/records/XMLGNSSRadio.h"
#include "machinexml/records/XMLGPS.h"
#include "machinexml/records/XMLGomacoGPlus.h"
#include "machinexml/records/XMLGuidanceRecords.h"
#include "machinexml/records/XMLOffsetRecords.h"
#include "machinexml/records/XMLOvaro.h"
#include "machinexml/records/XMLPaverInterfaces.h"
#include "machinexml/records/XMLPlexo.h"
#include "machinexml/records/XMLPositionSensor.h"
#include "machinexml/records/XMLRbus.h"
#include "machinexml/records/XMLRoadtec.h"
#include "machinexml/records/XMLSensorRecords.h"
#include "machinexml/records/XMLTiltRotatorControl.h"
#include "machinexml/records/XMLTotalStation.h"
#include "machinexml/records/XMLTrencherInterfaces.h"
#include "machinexml/records/XMLTuningRecords.h"
#include "machinexml/records/XMLVolvoNavitronic.h"
