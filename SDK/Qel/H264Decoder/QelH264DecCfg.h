// The decoder's configuration record: a plain value with setters that
// check their limits (logging and keeping the old value otherwise).
#pragma once

#include "Types/QelTypes.h"

struct QelH264DecCfg {
  QelUint MaxThreads;
  QelUint MaxSLyrs;
  QelUint DecLoopMode;
  QelBool AnnexB;
  QelUint InterpolationType;
  QelUint MaxDrFrames;
};

QelH264DecCfg* QelH264DecCfgConstruct(QelH264DecCfg* cfg);
QelH264DecCfg* QelH264DecCfgConstructCopy(QelH264DecCfg* dst, const QelH264DecCfg* src);
QelH264DecCfg* QelH264DecCfgAssign(QelH264DecCfg* dst, const QelH264DecCfg* src);
void QelH264DecCfgDestruct(QelH264DecCfg* cfg);
QelUint QelH264DecCfgGetMaxThreads(const QelH264DecCfg* cfg);
QelUint QelH264DecCfgGetMaxSLyrs(const QelH264DecCfg* cfg);
QelUint QelH264DecCfgGetDecLoopMode(const QelH264DecCfg* cfg);
QelBool QelH264DecCfgGetAnnexB(const QelH264DecCfg* cfg);
QelUint QelH264DecCfgGetInterpolationType(const QelH264DecCfg* cfg);
QelUint QelH264DecCfgGetMaxDrFrames(const QelH264DecCfg* cfg);
void QelH264DecCfgSetMaxThreads(QelH264DecCfg* cfg, QelUint n);
void QelH264DecCfgSetMaxSLyrs(QelH264DecCfg* cfg, QelUint n);
void QelH264DecCfgSetDecLoopMode(QelH264DecCfg* cfg, QelUint mode);
void QelH264DecCfgSetAnnexB(QelH264DecCfg* cfg, QelBool annexB);
void QelH264DecCfgSetInterpolationType(QelH264DecCfg* cfg, QelUint type);
void QelH264DecCfgSetMaxDrFrames(QelH264DecCfg* cfg, QelUint n);
