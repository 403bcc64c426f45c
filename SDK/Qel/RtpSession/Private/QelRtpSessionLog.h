// RTP sessions log under the RTP module's categories "QelRtp" and "QelRtcp".
#pragma once

#include "Os/QelLog.h"
#include "Rtp/QelRtpModule.h"

namespace qel::rtp {

// -1 while the RTP module is stopped, which the log ignores. Asked for every
// packet sent and received: the module's own record, not a search by name.
inline QelInt LogRtp() { return QelRtpGetLogCategory(); }
inline QelInt LogRtcp() { return QelRtcpGetLogCategory(); }

}  // namespace qel::rtp

#define QEL_RTP_LOG(level, category, ...) QEL_LOG((level), ::qel::rtp::category(), __VA_ARGS__)
