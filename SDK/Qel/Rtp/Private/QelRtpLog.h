// The log categories of the module's parts, valid while their module runs
// (-1 before, which the log ignores).
#pragma once

#include "Os/QelLog.h"

namespace qel::rtp {

QelInt LogRtp();
QelInt LogRtcp();
QelInt LogRtcpFeedback();
QelInt LogRtpNack();
QelInt LogMediaPayload();
QelInt LogRedRtp();
QelInt LogFec();

}  // namespace qel::rtp

#define QEL_RTP_LOG(level, category, ...) QEL_LOG((level), ::qel::rtp::category(), __VA_ARGS__)
