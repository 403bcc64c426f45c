// The vector instantiations of the RTCP records.
#include "Os/QelVectorDefine.h"
#include "Rtp/Private/QelRtcpElements.h"

QEL_VECTOR_DEFINE(QelRtcpReportBlock)
QEL_VECTOR_DEFINE(QelRtcpSsrc)
QEL_VECTOR_DEFINE(QelRtcpSdesItem)
QEL_VECTOR_DEFINE(QelRtcpSdesChunk)
QEL_VECTOR_DEFINE(QelRtcpRtpfbTmmbrEntry)
QEL_VECTOR_DEFINE(QelRtcpPsfbSliEntry)
QEL_VECTOR_DEFINE(QelRtcpPsfbFirEntry)
QEL_VECTOR_DEFINE(QelRtcpPsfbTstrEntry)
QEL_VECTOR_DEFINE(QelRtcpPsfbTstnEntry)
QEL_VECTOR_DEFINE(QelRtcpShowParameter)
QEL_VECTOR_DEFINE(QelRtcpPsfbAfbLirEntry)
