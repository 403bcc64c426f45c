// The client library module: the media engine's start. The first start
// brings up the modules the engine runs on (utilities, operating-system
// layer, transports, RTP, protocol schemas, shaper, media connections, packet
// cache, audio, resource manager) and registers the engine's log categories;
// the last stop takes the modules down in reverse.
#pragma once

#include "Types/QelTypes.h"

enum QelClientLogCategoryId : QelInt {
  QEL_CLIENTLOG_Client = 0,
  QEL_CLIENTLOG_Sender,
  QEL_CLIENTLOG_Receiver,
  QEL_CLIENTLOG_Bandwidth,
  QEL_CLIENTLOG_BitRate,
  QEL_CLIENTLOG_BitRateDebug,
  QEL_CLIENTLOG_CodecNegotiation,
  QEL_CLIENTLOG_Count
};

// Use-counted (module table).
QelBool QelClientInitialize(void);
void QelClientUninitialize(void);
// The module's last step: registers each category the log does not know yet
// (an earlier start may have registered it) and remembers its handle.
QelBool QelClientRegisterLogCategories_(void);
// The handle of a category; -1 before the first start or for an unknown id.
QelInt QelClientLogCategory(QelClientLogCategoryId id);

#define QEL_CLIENT_LOG(id, level, ...) QEL_LOG((level), QelClientLogCategory(id), __VA_ARGS__)
