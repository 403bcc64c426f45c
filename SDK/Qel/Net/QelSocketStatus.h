// The status every socket operation returns, and the one place where the
// system's error numbers are mapped onto it.
#pragma once

#include "Types/QelTypes.h"

enum QelSocketStatus : QelInt {
  QEL_SOCKETSTATUS_Ok = 0,
  QEL_SOCKETSTATUS_NotInitialized = 1,
  QEL_SOCKETSTATUS_FamilyNotSupported = 2,
  QEL_SOCKETSTATUS_SocketTypeNotSupported = 3,
  QEL_SOCKETSTATUS_ProtocolNotSupported = 4,
  QEL_SOCKETSTATUS_AddressInUse = 5,
  QEL_SOCKETSTATUS_AddressNotAvailable = 6,
  QEL_SOCKETSTATUS_WouldBlock = 7,
  QEL_SOCKETSTATUS_InProgress = 8,
  QEL_SOCKETSTATUS_NetworkDown = 9,
  QEL_SOCKETSTATUS_NetworkUnreachable = 10,
  QEL_SOCKETSTATUS_HostDown = 11,
  QEL_SOCKETSTATUS_HostUnreachable = 12,
  QEL_SOCKETSTATUS_ConnectionTimedOut = 13,
  QEL_SOCKETSTATUS_ConnectionRefused = 14,
  QEL_SOCKETSTATUS_NotConnected = 15,
  QEL_SOCKETSTATUS_InvalidSocket = 16,
  QEL_SOCKETSTATUS_SocketShutDown = 17,
  QEL_SOCKETSTATUS_MessageTooBig = 18,
  QEL_SOCKETSTATUS_ConnectionReset = 19,
  QEL_SOCKETSTATUS_ConnectionAborted = 20,
  QEL_SOCKETSTATUS_NotEnoughMemory = 21,
  QEL_SOCKETSTATUS_Interrupted = 22,
  QEL_SOCKETSTATUS_NoBufferSpace = 23,
  QEL_SOCKETSTATUS_PermissionDenied = 24,
  QEL_SOCKETSTATUS_TooManyOpenSockets = 25,
  QEL_SOCKETSTATUS_NoSuchSocket = 26,
  QEL_SOCKETSTATUS_ProtocolOptionNotSupported = 27,
  QEL_SOCKETSTATUS_MiscError = 28,
};

// Fixed texts; every value from 28 up (and below 0) is "Miscellaneous error".
const char* QelSocketStatusToString(QelInt status);
// errno values to statuses; an unmapped value gives 28 and a DEBUG record.
QelSocketStatus QelSocketErrorCodeToStatus(int errorCode);
// The calling thread's errno, mapped.
QelSocketStatus QelSocketGetLastStatus(void);
