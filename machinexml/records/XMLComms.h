// The communication settings of a sensor or control box: the kind of link, the serial port
// settings, the baud rates to try, the network addresses and ports, and the pairing data of a
// long-range Bluetooth link. They have no element of their own: their elements are children
// of the parent given to the operations (a <PositionSensor>, a <ControlInterface>), beside the
// parent's own children, in this order:
//
//   <ConnectionType>Serial</ConnectionType>      the link kind: its text begins with
//   <ComPortNum>3</ComPortNum>                    "Serial", "TCP", "UDP" or "LRBluetooth"
//   <BaudRateIndex>2</BaudRateIndex>              (ConnectionType.h)
//   <DataBits>8</DataBits> <StopBits>0</StopBits> <Parity>0</Parity> <DaisyPort>1</DaisyPort>
//   <UseRTS>no</UseRTS>                           "yes" or "no"
//   <BaudRate>38400</BaudRate> ...                the list up to its first unsupported rate
//   <IPAddress>192.168.0.1</IPAddress> <Port>5017</Port> <Password>...</Password>
//   <ListenIPAddress>0.0.0.0</ListenIPAddress> <ListenPort>0</ListenPort>
//   <DestinationIPAddress>...</DestinationIPAddress> <DestinationPort>0</DestinationPort>
//   <LRBluetoothMACAddress>...</LRBluetoothMACAddress> <LRBluetoothPIN>...</LRBluetoothPIN>
//
// Every element is written whatever the link; the link kind decides which missing elements
// make extract fail (<ConnectionType> always; the serial settings, the TCP address, port and
// password, the UDP addresses, ports and password, the Bluetooth pair for their own kind)
// and whether the Bluetooth pair counts in modify. Extract reads <Password> into Password
// and again into UDPPassword, which is never written; a missing <BaudRateIndex> reads as 0
// and a missing <UseRTS> as "no" (only "yes", in small letters, is true). The addresses are
// written as dotted decimal text; one that cannot be read leaves its member as it was.
//
// Extract and modify take the first element of each name (the index is not used); modify
// rewrites each in place and the baud rates as a list: every <BaudRate> removed, the
// supported ones appended after the parent's last child. Remove takes the index-th element
// of each name (from the index-th <BaudRate> on, every one), and succeeds when it found any.
//
// Nesting: a record whose element holds the settings gives them a row
//   {u"Comms", machinexml::Nested<&XMLFoo::Comms>()}  (with the read and write uses its own
// layout gives them), which writes, reads and rewrites them in the record's element.
#pragma once

#include <array>
#include <iterator>

#include "machinexml/MachineRecord.h"

struct XMLComms {
  static constexpr int kBaudRateCount = 10;

  CString ConnectionType;
  uint8_t ComPortNum = 0;
  uint8_t BaudRateIndex = 0;
  uint8_t DataBits = 0;
  uint8_t StopBits = 0;
  uint8_t Parity = 0;
  bool UseRTS = false;
  // The rates to try, in order; the list ends at the first entry that is not a supported rate
  // (CXMLMachineFile::CheckBaudRate). Extract fills the entries it reads and leaves the rest.
  std::array<DWORD, kBaudRateCount> BaudRate{};
  uint8_t DaisyPort = 0;
  DWORD IPAddress = 0; // IPv4, network byte order (the first part in the lowest-addressed byte)
  uint16_t Port = 0;
  CString Password;
  DWORD ListenIPAddress = 0;
  uint16_t ListenPort = 0;
  DWORD DestinationIPAddress = 0;
  uint16_t DestinationPort = 0;
  CString UDPPassword; // filled by extract from <Password>
  CString LRBluetoothMACAddress;
  CString LRBluetoothPIN;
  friend bool operator==(const XMLComms &, const XMLComms &) = default;
};

MC_MACHINE_RECORD(XMLComms, WithoutCreateFlag)
