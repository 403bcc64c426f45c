// RTP sessions log under the RTP module's categories "QelRtp" and "QelRtcp".
#pragma once

#include "Os/QelLog.h"

namespace qel::rtp {

// -1 while the RTP module is stopped, which the log ignores.
inline QelInt LogRtp() { return QelLogCategoryFind("QelRtp"); }
inline QelInt LogRtcp() { return QelLogCategoryFind("QelRtcp"); }

}  // namespace qel::rtp

#define QEL_RTP_LOG(level, category, ...) QEL_LOG((level), ::qel::rtp::category(), __VA_ARGS__)
