#include "H264Decoder/QelH264DecCfg.h"

#include "H264Decoder/QelH264DecLog.h"

namespace {

bool H264DecCfgValid(const QelH264DecCfg* cfg) {
  if (cfg != nullptr) return true;
  QEL_H264_DEC_LOG("Invalid decoder");
  return false;
}

template <typename T>
T H264DecCfgGet(const QelH264DecCfg* cfg, T QelH264DecCfg::*field) {
  return H264DecCfgValid(cfg) ? cfg->*field : T{};
}

}  // namespace

QelH264DecCfg* QelH264DecCfgConstruct(QelH264DecCfg* cfg) {
  if (!H264DecCfgValid(cfg)) return nullptr;
  *cfg = QelH264DecCfg{1, 6, 1, false, 0, 1};
  return cfg;
}

QelH264DecCfg* QelH264DecCfgConstructCopy(QelH264DecCfg* dst, const QelH264DecCfg* src) {
  return QelH264DecCfgAssign(dst, src);
}

QelH264DecCfg* QelH264DecCfgAssign(QelH264DecCfg* dst, const QelH264DecCfg* src) {
  if (!H264DecCfgValid(dst) || !H264DecCfgValid(src)) return nullptr;
  *dst = *src;
  return dst;
}

void QelH264DecCfgDestruct(QelH264DecCfg* cfg) { H264DecCfgValid(cfg); }

QelUint QelH264DecCfgGetMaxThreads(const QelH264DecCfg* cfg) { return H264DecCfgGet(cfg, &QelH264DecCfg::MaxThreads); }
QelUint QelH264DecCfgGetMaxSLyrs(const QelH264DecCfg* cfg) { return H264DecCfgGet(cfg, &QelH264DecCfg::MaxSLyrs); }
QelUint QelH264DecCfgGetDecLoopMode(const QelH264DecCfg* cfg) {
  return H264DecCfgGet(cfg, &QelH264DecCfg::DecLoopMode);
}
QelBool QelH264DecCfgGetAnnexB(const QelH264DecCfg* cfg) { return H264DecCfgGet(cfg, &QelH264DecCfg::AnnexB); }
QelUint QelH264DecCfgGetInterpolationType(const QelH264DecCfg* cfg) {
  return H264DecCfgGet(cfg, &QelH264DecCfg::InterpolationType);
}
QelUint QelH264DecCfgGetMaxDrFrames(const QelH264DecCfg* cfg) {
  return H264DecCfgGet(cfg, &QelH264DecCfg::MaxDrFrames);
}

void QelH264DecCfgSetMaxThreads(QelH264DecCfg* cfg, QelUint n) {
  if (!H264DecCfgValid(cfg)) return;
  if (n > 16) {
    QEL_H264_DEC_LOG("Unsupported number of threads %u", n);
    return;
  }
  cfg->MaxThreads = n;
}

void QelH264DecCfgSetMaxSLyrs(QelH264DecCfg* cfg, QelUint n) {
  if (!H264DecCfgValid(cfg)) return;
  if (n > 6) {
    QEL_H264_DEC_LOG("Unsupported number of DQ layers %u", n);
    return;
  }
  cfg->MaxSLyrs = n;
}

void QelH264DecCfgSetDecLoopMode(QelH264DecCfg* cfg, QelUint mode) {
  if (H264DecCfgValid(cfg)) cfg->DecLoopMode = mode;
}

void QelH264DecCfgSetAnnexB(QelH264DecCfg* cfg, QelBool annexB) {
  if (H264DecCfgValid(cfg)) cfg->AnnexB = annexB;
}

void QelH264DecCfgSetInterpolationType(QelH264DecCfg* cfg, QelUint type) {
  if (H264DecCfgValid(cfg)) cfg->InterpolationType = type;
}

void QelH264DecCfgSetMaxDrFrames(QelH264DecCfg* cfg, QelUint n) {
  if (!H264DecCfgValid(cfg)) return;
  if (n > 10) {
    QEL_LOG(QEL_LOGLEVEL_Info, QelH264DecoderLogCategory(),
            "Number of maximum DR Frames too large; setting to the maximum possible value!");
    n = 10;
  } else if (n == 0) {
    QEL_LOG(QEL_LOGLEVEL_Info, QelH264DecoderLogCategory(),
            "Number of maximum DR Frames must be at least 1; setting to 1!");
    n = 1;
  }
  cfg->MaxDrFrames = n;
}
