// Records of the devices and services a machine is linked to, each one element under its
// parent (the current Machine by default), found by position, with ModifyRecord's create flag:
// - XMLWorknest (<Worknest>): the site data service's overrides of the distance that triggers
//   a position update and of the longest time between two updates;
// - XMLPRQ44V (<PRQ44V>): the PRQ44V laser receiver: its 2-D/3-D use, where it sits relative
//   to the machine's pivot line, how it is connected and the last elevation it gave;
// - XMLNX340 (<NX340>): the network address and ports of an NX340 device, the address kept
//   as the text the host gave;
// - XMLKbx7FarbondLPS (<KBX7-FB-LPS>): the hardware address and PIN of the control box's
//   long-range local position link.
// The library gives them no defaults of its own (the host sets them) and interprets none of
// the values. The PIN and the address are stored as they are and never reach an error text.
#pragma once

#include "machinexml/MachineRecord.h"

struct XMLWorknest {
  double PosUpdateTriggerDistanceOverride = 0.0;
  int32_t PosUpdateMaxTimeIntervalOverride = 0;
  friend bool operator==(const XMLWorknest &, const XMLWorknest &) = default;
};

struct XMLPRQ44V {
  bool Use2DMode = false;
  bool Use3DMode = false;
  bool LaserMountedLeftSide = false;
  double LaserSensorRotationOffset = 0.0;
  double LaserOffsetAlongPivotLine = 0.0;
  double LaserOffsetLeftOfPivotLine = 0.0;
  double LaserOffsetAbovePivotLine = 0.0;
  CString LaserConnectionType;
  double LastElevation = 0.0;
  friend bool operator==(const XMLPRQ44V &, const XMLPRQ44V &) = default;
};

struct XMLNX340 {
  CString IpAddr; // as the host gives it
  int32_t TcpPort = 0;
  int32_t UdpPort = 0;
  friend bool operator==(const XMLNX340 &, const XMLNX340 &) = default;
};

struct XMLKbx7FarbondLPS {
  CString MacAddress;
  CString Pin;
  friend bool operator==(const XMLKbx7FarbondLPS &, const XMLKbx7FarbondLPS &) = default;
};

MC_MACHINE_RECORD(XMLWorknest, WithCreateFlag)
MC_MACHINE_RECORD(XMLPRQ44V, WithCreateFlag)
MC_MACHINE_RECORD(XMLNX340, WithCreateFlag)
MC_MACHINE_RECORD(XMLKbx7FarbondLPS, WithCreateFlag)
