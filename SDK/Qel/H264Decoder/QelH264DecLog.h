// The decoder's log category "QelH264Decoder" (registered by
// QelH264DecoderInitialize) and its DEBUG message macro.
#pragma once

#include "Os/QelLog.h"

// The category's index, -1 before the first initialisation.
QelInt QelH264DecoderLogCategory(void);
void QelH264DecoderRegisterLogCategory(void);

#define QEL_H264_DEC_LOG(...) QEL_LOG(QEL_LOGLEVEL_Debug, QelH264DecoderLogCategory(), __VA_ARGS__)
