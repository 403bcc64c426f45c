// How an acceptor answers an incoming session and why a session ended, with
// the names the sessions log.
#pragma once

#include "Types/QelTypes.h"

enum QelSessionResponse : QelInt {
  QEL_SESSIONRESPONSE_Ok = 0,
  QEL_SESSIONRESPONSE_Unauthorized = 1,
  QEL_SESSIONRESPONSE_Busy = 2,
  QEL_SESSIONRESPONSE_Glare = 3,
  QEL_SESSIONRESPONSE_ShuttingDown = 4,
  QEL_SESSIONRESPONSE_OutOfResources = 5,
  QEL_SESSIONRESPONSE_MiscellaneousError = 6,
};

enum QelSessionTerminateReason : QelInt {
  QEL_SESSIONTERMINATEREASON_ConnectionFailure = 0,
  QEL_SESSIONTERMINATEREASON_NoResponse = 1,
  QEL_SESSIONTERMINATEREASON_ProtocolViolation = 2,
  QEL_SESSIONTERMINATEREASON_Unauthorized = 3,
  QEL_SESSIONTERMINATEREASON_RemoteBusy = 4,
  QEL_SESSIONTERMINATEREASON_Glare = 5,
  QEL_SESSIONTERMINATEREASON_RemoteReject = 6,
  QEL_SESSIONTERMINATEREASON_RemoteTerminated = 7,
  QEL_SESSIONTERMINATEREASON_Expired = 8,
  QEL_SESSIONTERMINATEREASON_MiscellaneousLocalError = 9,
  QEL_SESSIONTERMINATEREASON_MiscellaneousRemoteError = 10,
  QEL_SESSIONTERMINATEREASON_TerminateCompleted = 11,
};

// "?" for a value outside the table.
const char* QelSessionResponseToString(QelSessionResponse response);
const char* QelSessionTerminateReasonToString(QelSessionTerminateReason reason);
