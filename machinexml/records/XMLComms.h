// The communication settings of a sensor's or control interface's link. They have no element
// of their own: their values are children of the element they are given as parent (a
// <PositionSensor>, a <ControlInterface>), beside its own children. The kind of link, from the
// leading text of ConnectionType ("Serial", "TCP", "UDP", "LRBluetooth"), decides which
// values must be present when read; every value is always written. ModifyRecord has no
// create flag; the index of extract and modify is not used.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLComms {
  CString ConnectionType;
  uint8_t ComPortNum = 0;
  uint8_t BaudRateIndex = 0;
  uint8_t DataBits = 0;
  uint8_t StopBits = 0;
  uint8_t Parity = 0;
  bool UseRTS = false;
  // The rates to try, in order; the list ends at the first rate that is not a standard one.
  DWORD BaudRate[10] = {};
  uint8_t DaisyPort = 0;
  DWORD IPAddress = 0; // IPv4, network byte order
  uint16_t Port = 0;
  CString Password;
  DWORD ListenIPAddress = 0;
  uint16_t ListenPort = 0;
  DWORD DestinationIPAddress = 0;
  uint16_t DestinationPort = 0;
  CString UDPPassword; // read from <Password>, never written
  CString LRBluetoothMACAddress;
  CString LRBluetoothPIN;
  friend bool operator==(const XMLComms &, const XMLComms &) = default;
};

MC_MACHINE_RECORD(XMLComms, WithoutCreateFlag)
