// The correction radio of a satellite receiver (<GNSSRadio>, a child of the receiver's
// <PositionSensor>) and the network side of that radio (<IPModem>, a child of <GNSSRadio>):
//
//   <GNSSRadio>
//       <RadioType>...</RadioType> <ComPortNum>2</ComPortNum> <BaudRate>38400</BaudRate>
//       <GSMModemNumber>...</GSMModemNumber> <GSMModemPIN>...</GSMModemPIN>   with a GSM number
//       <UDPComPortNum>4</UDPComPortNum> <UDPPort>9001</UDPPort>             with a UDP port above 0
//       <CorrectionType>CMR+</CorrectionType>
//       <BaseStationIndex>0</BaseStationIndex>                               with an index 0 or more
//       <MultiBaseTransition>1.500000</MultiBaseTransition>
//       <IPModem>
//           <ServerName>...</ServerName> <ServerPort>2101</ServerPort>
//           <Server><Name>...</Name><Port>...</Port></Server> ...          one per server
//           <SerialPort>1</SerialPort> <NetworkID>...</NetworkID> <NetworkPassword>...</NetworkPassword>
//           <NetworkAPN>...</NetworkAPN> <DialupNumber>...</DialupNumber> <SimPin>...</SimPin>
//           <NTRIPUsername>...</NTRIPUsername> <NTRIPPassword>...</NTRIPPassword>
//           <NetworkType>2</NetworkType> <CurrentNTRIPMountPoint>...</CurrentNTRIPMountPoint>
//           <NTRIPMountPoint><Name/><Port/><IsVRS/><NeedsGGA/></NTRIPMountPoint> ...
//       </IPModem>
//   </GNSSRadio>
//
// Both are found by position among their parent's elements of that name; modify has no create
// flag and creates nothing.
//
// Radio: extract reads the pairs that may be missing with their stated values when they are
// (the GSM texts empty, UDPComPortNum -1, UDPPort 0, BaseStationIndex -1, MultiBaseTransition
// 0.0) and the first <IPModem> without counting it. Modify rewrites a GSM pair only when the
// record has a number (an element that cannot be rewritten is written anew), the UDP pair
// when the port is above 0 (removing it otherwise) and the base-station pair when the index is
// 0 or more (removing it when negative), each appended where missing; then the first modem,
// without counting it.
//
// Modem: extract rebuilds both lists, keeping an item only when all its children were read;
// modify rewrites the lists (every item removed, the record's items appended after the other
// children). Passwords, PINs and numbers are stored as the format holds them, in the clear;
// no operation copies them anywhere else.
#pragma once

#include <vector>

#include "machinexml/MachineRecord.h"

struct XMLIPModem {
  struct Server {
    CString Name;
    int32_t Port = 0;
    friend bool operator==(const Server &, const Server &) = default;
  };
  struct NTRIPMountPoint {
    CString Name;
    int32_t Port = 0;
    bool IsVRS = false;
    bool NeedsGGA = false;
    friend bool operator==(const NTRIPMountPoint &, const NTRIPMountPoint &) = default;
  };

  CString ServerName;
  int32_t ServerPort = 0;
  std::vector<Server> Servers;
  int32_t SerialPort = 0;
  CString NetworkID;
  CString NetworkPassword;
  CString NetworkAPN;
  int32_t NetworkType = 0;
  CString DialupNumber;
  CString SimPin;
  CString NTRIPUsername;
  CString NTRIPPassword;
  CString CurrentNTRIPMountPoint;
  std::vector<NTRIPMountPoint> NTRIPMountPoints;
  friend bool operator==(const XMLIPModem &, const XMLIPModem &) = default;
};

struct XMLGNSSRadio {
  CString RadioType;
  int32_t ComPortNum = 0;
  DWORD BaudRate = 0;
  CString GSMModemPIN;
  CString GSMModemNumber; // empty: no GSM modem
  int32_t UDPComPortNum = 0; // 0 or less: no UDP port (-1 after reading a document without one)
  uint16_t UDPPort = 0;
  CString CorrectionType;
  int16_t BaseStationIndex = -1; // -1: no base station chosen
  double MultiBaseTransition = 0.0;
  XMLIPModem IPModem;
  friend bool operator==(const XMLGNSSRadio &, const XMLGNSSRadio &) = default;
};

MC_MACHINE_RECORD(XMLIPModem::Server, None)
MC_MACHINE_RECORD(XMLIPModem::NTRIPMountPoint, None)
MC_MACHINE_RECORD(XMLIPModem, WithoutCreateFlag)
MC_MACHINE_RECORD(XMLGNSSRadio, WithoutCreateFlag)
