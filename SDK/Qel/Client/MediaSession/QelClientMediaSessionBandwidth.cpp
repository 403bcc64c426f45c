#include "MediaSession/QelClientMediaSessionBandwidth.h"

#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "MediaSession/QelClientMediaSessionSendPath.h"
#include "MediaSession/QelClientMediaSessionSources.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"

#include <algorithm>
#include <vector>

namespace {

constexpr QelUint kBandwidthMinimumRtcp = 10000;
constexpr QelUint kBandwidthSmallShortfall = 100;

struct BandwidthPoint {
  QelUint threshold;
  QelUint percent;
};
constexpr BandwidthPoint kBandwidthDelayCurve[] = {{1, 5},   {2, 10},  {5, 20},  {30, 30},
                                                   {50, 50}, {60, 60}, {90, 75}, {100, 100}};

// What one run gathers per category.
struct BandwidthCategoryFigures {
  QelUint count = 0;
  QelUint max = 0;
  QelUint rangeMin = 0;
  QelUint rangeMax = 0;
  QelUint alloc = 0;
  QelUint target = 0;
};

// One enabled sender of the category being divided.
struct BandwidthShare {
  QelClientSender* sender;
  const QelSourceDescription* source;
  QelUint maxBr;
  QelUint minimum;
  QelUint maximum;
  QelUint actual;
  QelUint previous;
  QelUint alloc;
  QelUint util;
};

QelUint BandwidthAbaEstimate(QelAba* aba) {
  qel::MutexLock lock(&aba->mutex);
  return aba->senderRate;
}

QelUint BandwidthAbaReceiveEstimate(QelAba* aba) {
  qel::MutexLock lock(&aba->mutex);
  return aba->receiverRate;
}

QelUint BandwidthQueueDelay(QelClientMediaSession* session, QelUint category, QelUint kind, QelTime now) {
  return QelBandwidthManagerGetQueueDelay(&session->bandwidthManager, category, QEL_RATESHAPERQUEUE_Normal, kind, 0,
                                          now);
}

bool BandwidthEnabled(QelClientSender* sender) {
  qel::MutexLock lock(&sender->lock);
  return sender->enabled;
}

// Audio keeps sending whatever it is given; others stop encoding.
void BandwidthPause(QelClientSender* sender) {
  {
    qel::MutexLock lock(&sender->lock);
    if (sender->sourceDescription.type == QEL_SOURCETYPE_InteractiveAudio || !QelClientSenderHasSent(sender)) return;
    sender->paused = true;
  }
  qel::client::MediaSessionWithEncoder(sender, 0, [](QelCodecPlugInInstance* encoder) {
    encoder->functions.encoder->pause(encoder);
    return 0;
  });
}

void BandwidthLogHistory(QelClientMediaSession* session) {
  qel::MutexLock lock(&session->connectionsLock);
  char text[QEL_BANDWIDTHREALLOCATIONSNAPSHOT_TEXT_SIZE];
  for (QelUint i = 0; i < QEL_BANDWIDTHREALLOCATION_HISTORY; ++i) {
    const QelBandwidthReallocationSnapshot* snapshot = QelBandwidthReallocationHistoryAt(&session->history, i);
    if (snapshot == nullptr) break;
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Bandwidth, QEL_LOGLEVEL_Warning,
                   "QelClientMediaSessionBandwidthReallocationSnapshotLog%s",
                   QelBandwidthReallocationSnapshotFormat(snapshot, text, sizeof text));
  }
}

const char* BandwidthName(const QelSourceDescription* source) { return QelStringCStr(&source->name); }
const char* BandwidthId(const QelSourceDescription* source) { return QelStringCStr(&source->id); }

// The division of one category's target among its enabled senders.
void BandwidthDivide(QelClientMediaSession* session, std::vector<BandwidthShare>& shares, QelUint bitrate) {
  QelUint sumMax = 0;
  QelUint sumUtil = 0;
  QelUint sumMin = 0;
  for (BandwidthShare& share : shares) {
    qel::client::MediaSessionBitRateRange(share.sender, &share.minimum, &share.maximum);
    share.maxBr = qel::client::MediaSessionPreferredBitRate(share.sender);
    if (share.maxBr == 0) {
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug, "Max bit rate is 0 for sender %s [%s]",
                     BandwidthId(share.source), BandwidthName(share.source));
    }
    share.actual = QelClientSenderGetSendBitRate(share.sender);
    bool ready;
    {
      qel::MutexLock lock(&share.sender->lock);
      share.previous = share.sender->allocatedBitRate;
      ready = QelClientSenderHasSent(share.sender);
    }
    share.util = ready && share.previous > 0 ? share.actual * 100 / share.previous : 100;
    sumMax += share.maxBr;
    sumUtil += share.util * share.maxBr / 100;
    sumMin += share.minimum;
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug,
                   "ROUND-1 : sender %s [%s] maxBr %u, actBr %u, targBr %u, util %u%%", BandwidthId(share.source),
                   BandwidthName(share.source), share.maxBr / 1000, share.actual / 1000, share.previous / 1000,
                   share.util);
  }
  if (sumMax == 0) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug, "Sum max bit rate is 0 for delay tolerance %u",
                   shares.empty() ? 0u : QelClientSenderBandwidthCategory(shares.front().sender));
    return;
  }
  QelUint reserve = 0;
  QelUint borrowed = 0;
  for (BandwidthShare& share : shares) {
    const QelUint ratio = sumUtil > 0 ? share.util * share.maxBr / sumUtil : share.maxBr * 100 / sumMax;
    share.alloc = bitrate * ratio / 100;
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug,
                   "ROUND-2(1) : source %s [%s] ratio %u%%, alloc %u, min %u, reserve %u, sumBorrowed %u",
                   BandwidthId(share.source), BandwidthName(share.source), ratio, share.alloc, share.minimum, reserve,
                   borrowed);
    if (share.alloc > share.maxBr) {
      reserve += share.alloc - share.maxBr;
      share.alloc = share.maxBr;
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug, "ROUND-2(2) : source %s [%s] alloc %u, reserve %u",
                     BandwidthId(share.source), BandwidthName(share.source), share.alloc, reserve);
    } else if (share.alloc < share.minimum && bitrate >= sumMin) {
      borrowed += share.minimum - share.alloc;
      share.alloc = share.minimum;
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug,
                     "ROUND-2(3) : source %s [%s] alloc %u, borrowed %u", BandwidthId(share.source),
                     BandwidthName(share.source), share.alloc, borrowed);
    }
  }
  for (BandwidthShare& share : shares) {
    if (share.alloc <= share.minimum || borrowed == 0) continue;
    if (borrowed < share.alloc - share.minimum) {
      share.alloc -= borrowed;
      borrowed = 0;
    } else {
      borrowed -= share.alloc - share.minimum;
      share.alloc = share.minimum;
    }
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug, "ROUND-2(4) : source %s [%s] alloc %u, borrowed %u",
                   BandwidthId(share.source), BandwidthName(share.source), share.alloc, borrowed);
  }
  for (BandwidthShare& share : shares) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug,
                   "ROUND-3(1) : source %s [%s] alloc %u, reserve %u, borrowed %u", BandwidthId(share.source),
                   BandwidthName(share.source), share.alloc, reserve, borrowed);
    if (share.alloc < share.maxBr && reserve > 0) {
      const QelUint moved = std::min(share.maxBr - share.alloc, reserve);
      reserve -= moved;
      share.alloc += moved;
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug,
                     "ROUND-3(2) : source %s [%s] alloc %u, reserve %u, sumBorrowed %u", BandwidthId(share.source),
                     BandwidthName(share.source), share.alloc, reserve, borrowed);
    }
    if (share.alloc < share.minimum && share.minimum - share.alloc < kBandwidthSmallShortfall) {
      share.alloc = share.minimum;
    }
    if (share.alloc < share.minimum) {
      if (share.alloc + reserve >= share.minimum) {
        reserve -= share.minimum - share.alloc;
        share.alloc = share.minimum;
      } else {
        reserve += share.alloc;
        share.alloc = 0;
      }
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRateDebug, QEL_LOGLEVEL_Debug, "ROUND-3(3) : source %s [%s] alloc %u, reserve %u",
                     BandwidthId(share.source), BandwidthName(share.source), share.alloc, reserve);
    }
    bool paused;
    {
      qel::MutexLock lock(&share.sender->lock);
      paused = share.sender->paused;
    }
    if (share.alloc < share.minimum && !paused) {
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRate, QEL_LOGLEVEL_Warning,
                     "Pausing encoder for source: %s because there aren't enough bits. need: %u, avail: %u, total "
                     "bitrate: %u",
                     BandwidthId(share.source), share.minimum, share.alloc, bitrate);
      BandwidthLogHistory(session);
      BandwidthPause(share.sender);
    } else if (share.alloc >= share.minimum && paused) {
      QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRate, QEL_LOGLEVEL_Warning, "Encoding resumed for source: %s",
                     BandwidthId(share.source));
      QelClientSenderSetPaused(share.sender, false);
      qel::client::MediaSessionWithEncoder(share.sender, 0, [](QelCodecPlugInInstance* encoder) {
        encoder->functions.encoder->resume(encoder);
        return 0;
      });
    }
    {
      qel::MutexLock lock(&share.sender->lock);
      share.sender->allocatedBitRate = share.alloc;
    }
    if (share.alloc > 0) {
      const QelUint bounded = std::min(std::max(share.alloc, share.minimum), share.maximum);
      qel::client::MediaSessionWithEncoder(share.sender, 0, [bounded](QelCodecPlugInInstance* encoder) {
        encoder->functions.encoder->setTargetBitRate(encoder, bounded);
        return 0;
      });
    }
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRate, QEL_LOGLEVEL_Debug, "Bit rate set to %4u kbps (out of %4u) on source %s [%s]",
                   share.alloc / 1000, bitrate / 1000, BandwidthId(share.source), BandwidthName(share.source));
  }
}

void BandwidthSetRtcpShares(QelClientMediaSession* session, QelTime now) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    QelMediaConnectionImpl* impl = entry->connection.impl;
    QelUint share = QelRateTrackerGetRateAt(&impl->receiveRate, now) / 20;
    const QelUint sent = QelRateTrackerGetRateAt(&impl->sendRate, now);
    if (sent != 0) share = std::min(share, sent / 5);
    QelRtcpSessionSetSessionBandwidth(&impl->rtpSession.rtcp, std::max(share, kBandwidthMinimumRtcp));
  }
}

// The connection feedback goes on: the only one, else the last video, audio
// or application connection (connections lock held).
QelMediaConnectionImpl* BandwidthFeedbackConnection(QelClientMediaSession* session) {
  const QelMediaConnectionEntry* begin = session->connections.begin;
  const QelMediaConnectionEntry* end = session->connections.end;
  if (begin == end) return nullptr;
  if (end - begin == 1) return begin->connection.impl;
  for (QelMediaType type : {QEL_MEDIATYPE_Video, QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Application}) {
    QelMediaConnectionImpl* found = nullptr;
    for (const QelMediaConnectionEntry* entry = begin; entry != end; ++entry) {
      if (entry->connection.impl->localDescription.mediaType == type) found = entry->connection.impl;
    }
    if (found != nullptr) return found;
  }
  return nullptr;
}

}  // namespace

QelUint QelClientMediaSessionDelayPercent(QelUint delay) {
  const QelUint x = std::min(static_cast<QelUint>(static_cast<QelUint64>(delay) * 100 / 1000), 100u);
  if (x <= 1) return 5;
  for (QelSizeT k = 1; k < std::size(kBandwidthDelayCurve); ++k) {
    const BandwidthPoint& high = kBandwidthDelayCurve[k];
    if (x > high.threshold) continue;
    const BandwidthPoint& low = kBandwidthDelayCurve[k - 1];
    return low.percent + (x - low.threshold) * (high.percent - low.percent) / (high.threshold - low.threshold);
  }
  return 100;
}

void QelClientMediaSessionReallocateBandwidth(QelClientMediaSession* session) {
  const QelUint maxSend = __atomic_load_n(&session->maxSendBandwidth, __ATOMIC_RELAXED);
  const QelUint remote = __atomic_load_n(&session->remoteMaxBandwidth, __ATOMIC_RELAXED);
  const QelUint estimate = BandwidthAbaEstimate(&session->aba);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  BandwidthCategoryFigures figures[QEL_BANDWIDTHMANAGER_CATEGORIES];
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  QelClientSender* firstInteractive = nullptr;
  for (QelClientSender* sender : senders) {
    const QelUint category = QelClientSenderBandwidthCategory(sender);
    if (category >= QEL_BANDWIDTHMANAGER_CATEGORIES) continue;
    BandwidthCategoryFigures& f = figures[category];
    QelUint low = 0;
    QelUint high = 0;
    qel::client::MediaSessionBitRateRange(sender, &low, &high);
    f.rangeMin += low;
    f.rangeMax += high;
    if (!BandwidthEnabled(sender)) continue;
    ++f.count;
    f.max += qel::client::MediaSessionPreferredBitRate(sender);
    if (category == 1 && firstInteractive == nullptr) firstInteractive = sender;
  }
  for (BandwidthCategoryFigures& f : figures) f.target = f.max;

  QelUint bandwidth = std::min({maxSend, remote, estimate});
  if (bandwidth == 0) {
    QEL_MEDIASESSION_BW_LOG(QEL_LOGLEVEL_Info,
                            "No bandwidth is available for reallocation: max %u, remote %u, avail %u", maxSend, remote,
                            estimate);
    qel::client::MediaSessionReleaseSenders(senders);
    return;
  }
  BandwidthCategoryFigures& audio = figures[0];
  BandwidthCategoryFigures& interactive = figures[1];
  BandwidthCategoryFigures& other = figures[2];
  if (audio.count > 0) {
    const QelUint a = bandwidth >= audio.rangeMax ? audio.rangeMax : audio.rangeMin;
    audio.alloc = std::min(a, audio.max);
    bandwidth = bandwidth > audio.alloc ? bandwidth - audio.alloc : 0;
  }
  if (audio.count + interactive.count + other.count == 0) {
    qel::client::MediaSessionReleaseSenders(senders);
    return;
  }
  QelUint quality = 0;
  QelUint delay = 0;
  if (interactive.count > 0 && other.count == 0) {
    interactive.alloc = bandwidth;
  } else if (interactive.count == 0 && other.count > 0) {
    other.alloc = bandwidth;
  } else if (interactive.count > 0 && other.count > 0) {
    if (bandwidth < interactive.rangeMin) {
      other.alloc = bandwidth / 5;
      interactive.alloc = 4 * bandwidth / 5;
    } else {
      const QelUint g = static_cast<QelUint>(static_cast<QelUint64>(bandwidth) * 60 / 100);
      quality = QelClientMediaSessionGetMaxQuality(session, QEL_SOURCETYPE_NoninteractiveVideo);
      delay = BandwidthQueueDelay(session, 2, 1, now);
      if (delay == 0) delay = session->nonInteractiveDelayMemory * 50 / 100;
      const QelUint factor = delay == 0                            ? 0
                             : delay == 0xFFFFFFFFu || quality < 3 ? 100
                                                                   : QelClientMediaSessionDelayPercent(delay);
      session->nonInteractiveDelayMemory = delay;
      interactive.alloc = bandwidth - static_cast<QelUint>(static_cast<QelUint64>(bandwidth - g) * factor / 100);
      other.alloc = bandwidth > interactive.alloc ? bandwidth - interactive.alloc : 1000;
    }
  }
  const QelUint totalAlloc = audio.alloc + interactive.alloc + other.alloc;

  QelUint interactiveDelay = 0;
  if (interactive.count > 0) {
    QelUint t;
    if (interactive.max > interactive.rangeMin) {
      QelUint fps = 0;
      if (firstInteractive != nullptr) {
        QelClientSenderStatistics statistics;
        QelClientSenderGetStatistics(firstInteractive, &statistics);
        fps = statistics.sentFrameRate;
      }
      QelUint limit = 0;
      if (fps >= 2 && fps <= 99) limit = std::min((1000 / fps) * 30 / 10, 250u);
      // Three frame intervals of queueing is what the interactive shaper
      // tolerates; its drop levels follow the camera's rate.
      if (limit != 0) {
        QelRateShaperSetDropThresholdBase(&session->bandwidthManager.categories[1].shaper, limit);
      }
      interactiveDelay = BandwidthQueueDelay(session, 1, 1, now);
      if (interactiveDelay > limit) {
        const QelUint base = limit != 0 ? 6 * limit : 250;
        const QelUint p = std::min(interactiveDelay * 100 / base, 100u);
        t = std::min(static_cast<QelUint>(static_cast<QelUint64>(100 - p) * interactive.alloc / 100), interactive.max);
      } else {
        t = interactive.max;
      }
    } else {
      t = interactive.max;
    }
    interactive.target = std::min(t, interactive.alloc);
    if (interactive.target < interactive.rangeMin && interactiveDelay < 50) interactive.target = interactive.rangeMin;
    if (other.count > 0 && interactive.target > 0 && interactiveDelay < 50 &&
        interactive.alloc > interactive.target * 110 / 100) {
      interactive.alloc = interactive.target * 110 / 100;
      other.alloc = bandwidth - interactive.alloc;
    }
  }
  QelUint prospective = 0;
  if (other.count > 0) {
    prospective = BandwidthQueueDelay(session, 2, 0, now);
    QelUint t2 = quality == 1 ? static_cast<QelUint>(static_cast<QelUint64>(bandwidth) * 40 / 100) : other.alloc;
    t2 = std::min(t2, other.max);
    if (prospective > 1000) {
      t2 =
          static_cast<QelUint>(static_cast<QelUint64>(100 - QelClientMediaSessionDelayPercent(prospective)) * t2 / 100);
    }
    if (t2 < other.rangeMin && prospective < 500) t2 = other.rangeMin;
    other.target = t2;
  }
  qel::client::MediaSessionReleaseSenders(senders);

  for (QelUint i = 0; i < QEL_BANDWIDTHMANAGER_CATEGORIES; ++i) {
    if (i != 0) QelBandwidthManagerSetAvailableBandwidth(&session->bandwidthManager, i, figures[i].alloc);
    QelClientMediaSessionSetTargetEncodeBitRate(session, i, figures[i].target);
  }
  BandwidthSetRtcpShares(session, now);

  QelUint transmit[QEL_BANDWIDTHMANAGER_CATEGORIES];
  QelUint encoded[QEL_BANDWIDTHMANAGER_CATEGORIES];
  for (QelUint i = 0; i < QEL_BANDWIDTHMANAGER_CATEGORIES; ++i) {
    transmit[i] = QelBandwidthManagerGetRate(&session->bandwidthManager, i, QEL_CLIENTMEDIASESSIONRATE_Sent, now);
    encoded[i] =
        QelBandwidthManagerGetRate(&session->bandwidthManager, i, QEL_CLIENTMEDIASESSIONRATE_EncoderOutput, now);
  }
  const QelUint totalTransmit = QelBandwidthManagerGetRate(
      &session->bandwidthManager, QEL_CLIENTMEDIASESSION_ALL_CATEGORIES, QEL_CLIENTMEDIASESSIONRATE_Sent, now);
  QelBandwidthReallocationSnapshot snapshot;
  QelBandwidthReallocationSnapshotConstruct(
      &snapshot, transmit[0] / 1000, audio.alloc / 1000, encoded[0] / 1000, audio.target / 1000, audio.max / 1000,
      audio.count, transmit[1] / 1000, interactive.alloc / 1000, encoded[1] / 1000, interactive.target / 1000,
      interactive.max / 1000, interactive.count, interactiveDelay, transmit[2] / 1000, other.alloc / 1000,
      encoded[2] / 1000, other.target / 1000, other.max / 1000, other.count, delay, prospective, quality,
      totalTransmit / 1000, totalAlloc / 1000, (encoded[0] + encoded[1] + encoded[2]) / 1000, maxSend / 1000,
      remote / 1000, estimate == QEL_CLIENTMEDIASESSION_BANDWIDTH_UNKNOWN ? estimate : estimate / 1000);
  if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, QelClientLogCategory(QEL_CLIENTLOG_Bandwidth))) {
    char text[QEL_BANDWIDTHREALLOCATIONSNAPSHOT_TEXT_SIZE];
    QEL_MEDIASESSION_BW_LOG(QEL_LOGLEVEL_Debug, "%s",
                            QelBandwidthReallocationSnapshotFormat(&snapshot, text, sizeof text));
  }
  if (QelBandwidthReallocationHistoryClaim(now)) {
    qel::MutexLock lock(&session->connectionsLock);
    QelBandwidthReallocationHistoryAdd(&session->history, &snapshot);
  }
  QelBandwidthReallocationSnapshotDestruct(&snapshot);
}

void QelClientMediaSessionSetTargetEncodeBitRate(QelClientMediaSession* session, QelUint category, QelUint bps) {
  if (category >= QEL_BANDWIDTHMANAGER_CATEGORIES) return;
  std::vector<BandwidthShare> shares;
  std::vector<QelClientSender*> starved;
  {
    qel::MutexLock lock(&session->localSourcesLock);
    session->targetBitRate[category] = bps;
    for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&session->localSourceIds);
         node != QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds);
         node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
      QelClientSender* sender = node->element.second;
      if (QelClientSenderBandwidthCategory(sender) != category || !BandwidthEnabled(sender)) continue;
      QelClientSenderAcquire(sender);
      if (bps > 0) {
        shares.push_back(BandwidthShare{sender, &sender->sourceDescription, 0, 0, 0, 0, 0, 0, 0});
      } else {
        starved.push_back(sender);
      }
    }
  }
  for (QelClientSender* sender : starved) {
    bool paused;
    {
      qel::MutexLock lock(&sender->lock);
      sender->allocatedBitRate = 0;
      paused = sender->paused;
    }
    if (!paused) BandwidthPause(sender);
    QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRate, QEL_LOGLEVEL_Debug, "Bit rate set to 0 (out of %u kbps) on source %s [%s]",
                   bps / 1000, BandwidthId(&sender->sourceDescription), BandwidthName(&sender->sourceDescription));
    QelClientSenderRelease(sender);
  }
  if (!shares.empty()) BandwidthDivide(session, shares, bps);
  for (BandwidthShare& share : shares) QelClientSenderRelease(share.sender);
}

void QelClientMediaSessionSetMaxSendBandwidth(QelClientMediaSession* session, QelUint bps) {
  if (__atomic_exchange_n(&session->maxSendBandwidth, bps, __ATOMIC_RELAXED) == bps) return;
  QelClientMediaSessionReallocateBandwidth(session);
  QEL_MEDIASESSION_BW_LOG(QEL_LOGLEVEL_Debug, "max TX bandwidth %u set", bps);
}

QelUint QelClientMediaSessionGetMaxSendBandwidth(QelClientMediaSession* session) {
  return __atomic_load_n(&session->maxSendBandwidth, __ATOMIC_RELAXED);
}

void QelClientMediaSessionSetRemoteMaxBandwidth(QelClientMediaSession* session, QelUint bps) {
  __atomic_store_n(&session->remoteMaxBandwidth, bps, __ATOMIC_RELAXED);
}

QelUint QelClientMediaSessionGetRemoteMaxBandwidth(QelClientMediaSession* session) {
  return __atomic_load_n(&session->remoteMaxBandwidth, __ATOMIC_RELAXED);
}

QelInt QelClientMediaSessionGetAvailableBandwidth(QelClientMediaSession* session) {
  const QelUint estimate = BandwidthAbaEstimate(&session->aba);
  return estimate == QEL_ABA_RATE_NOT_SET ? -1 : static_cast<QelInt>(estimate);
}

QelInt QelClientMediaSessionGetReceiveBandwidth(QelClientMediaSession* session) {
  const QelUint estimate = BandwidthAbaReceiveEstimate(&session->aba);
  return estimate == QEL_ABA_RATE_NOT_SET ? -1 : static_cast<QelInt>(estimate);
}

QelBool QelClientMediaSessionSetAvailableBandwidth(QelClientMediaSession* session, QelUint bps) {
  qel::MutexLock lock(&session->aba.mutex);
  if (session->aba.senderRate != QEL_ABA_RATE_NOT_SET) return false;
  session->aba.senderRate = bps;
  return true;
}

QelBool QelClientMediaSessionAppendBandwidthAdvice(QelClientMediaSession* session, QelString* text) {
  const QelUint estimate = BandwidthAbaEstimate(&session->aba);
  const QelUint maxSend = QelClientMediaSessionGetMaxSendBandwidth(session);
  char advice[96];
  if (estimate < maxSend) {
    snprintf(advice, sizeof advice, " Your available bandwidth is %u.", estimate / 1000);
  } else {
    snprintf(advice, sizeof advice, " Good uplink channel: Increase your Tx Bandwidth to %u.",
             static_cast<QelUint>(static_cast<QelUint64>(maxSend) * 110 / 100 / 1000));
  }
  return QelStringAppendCStr(text, advice) != nullptr;
}

void QelClientMediaSessionSetAbaThreshold(QelClientMediaSession* session, QelUint level) {
  if (level > 2) {
    QEL_MEDIASESSION_BW_LOG(QEL_LOGLEVEL_Warning, "Invalid ABA algorithm DDT level %u", level);
    level = 0;
  }
  qel::MutexLock lock(&session->aba.mutex);
  QelDelayDiffTrackerSetLevel(&session->aba.delayDiffTracker, level);
}

QelUint QelClientMediaSessionGetCategoryStatistics(QelClientMediaSession* session, QelSourceType type,
                                                   QelClientMediaSessionCategoryStatistics* statistics) {
  const QelUint category = QelBandwidthManagerGetCategoryIndex(type);
  if (category >= QEL_BANDWIDTHMANAGER_CATEGORIES) return category;
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelBandwidthManager* manager = &session->bandwidthManager;
  statistics->sentRate = QelBandwidthManagerGetRate(manager, category, QEL_CLIENTMEDIASESSIONRATE_Sent, now);
  statistics->fecRate = QelBandwidthManagerGetRate(manager, category, QEL_CLIENTMEDIASESSIONRATE_Fec, now);
  statistics->encoderRate =
      QelBandwidthManagerGetRate(manager, category, QEL_CLIENTMEDIASESSIONRATE_EncoderOutput, now);
  statistics->targetBitRate = QelClientMediaSessionGetTargetBitRate(session, category);
  QelUint count = 0;
  QelUint dropLevel = 0;
  QelBandwidthManagerGetQueueStats(manager, category, QEL_RATESHAPERQUEUE_Normal, 1, 0, &statistics->queueDelay, &count,
                                   &statistics->droppedPackets, &dropLevel);
  return category;
}

QelUint QelClientMediaSessionGetCategoryRate(QelClientMediaSession* session, QelSourceType type) {
  return QelBandwidthManagerGetRate(&session->bandwidthManager, QelBandwidthManagerGetCategoryIndex(type),
                                    QEL_CLIENTMEDIASESSIONRATE_Sent, QelTimeGetCurrentMonotonicTime());
}

QelUint QelClientMediaSessionGetTotalRate(QelClientMediaSession* session) {
  return QelBandwidthManagerGetRate(&session->bandwidthManager, QEL_CLIENTMEDIASESSION_ALL_CATEGORIES,
                                    QEL_CLIENTMEDIASESSIONRATE_Sent, QelTimeGetCurrentMonotonicTime());
}

QelUint QelClientMediaSessionGetCategoryReceiveRate(QelClientMediaSession* session, QelSourceType type) {
  if (type > QEL_SOURCETYPE_NoninteractiveOther) return 0;
  return QelBandwidthManagerGetRate(&session->bandwidthManager, QelBandwidthManagerGetCategoryIndex(type),
                                    QEL_CLIENTMEDIASESSIONRATE_Received, QelTimeGetCurrentMonotonicTime());
}

QelUint QelClientMediaSessionGetReceiveRate(QelClientMediaSession* session) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelUint sum = 0;
  for (QelUint i = 0; i < QEL_BANDWIDTHMANAGER_CATEGORIES; ++i) {
    sum += QelBandwidthManagerGetRate(&session->bandwidthManager, i, QEL_CLIENTMEDIASESSIONRATE_Received, now);
  }
  return sum;
}

void QelClientMediaSessionSendAbaFeedback(QelClientMediaSession* session, QelUint timestamp, QelUint receiveRate,
                                          QelUint lossRate, QelUint abaRate, QelInt delayDiff, QelUint arrivalDiff) {
  QelMediaConnection connection;
  QelMediaConnectionConstructDefault(&connection);
  {
    qel::MutexLock lock(&session->connectionsLock);
    QelMediaConnectionImpl* impl = BandwidthFeedbackConnection(session);
    if (impl != nullptr) QelMediaConnectionConstructFromImpl(&connection, impl);
  }
  if (connection.impl == nullptr) return;
  QelRtcpSession* rtcp = &connection.impl->rtpSession.rtcp;
  switch (__atomic_load_n(&session->abaFeedbackForm, __ATOMIC_RELAXED)) {
    case 0: QelRtcpSessionSendOldAbaFeedback(rtcp, timestamp, 0, receiveRate, lossRate, abaRate); break;
    case 2: QelRtcpSessionSendAvailableLinkBitrate(rtcp, abaRate); break;
    default:
      QelRtcpSessionSendAbaFeedback(rtcp, timestamp, 0, receiveRate, lossRate, abaRate, delayDiff, arrivalDiff);
      break;
  }
  QelMediaConnectionDestruct(&connection);
}

namespace qel::client {

void MediaSessionSendAbaFeedbackCallback(void* context, QelUint timestamp, QelUint, QelUint receiveRate,
                                         QelUint lossRate, QelUint abaRate, QelInt delayDiff, QelUint arrivalDiff,
                                         QelUint) {
  QelClientMediaSessionSendAbaFeedback(static_cast<QelClientMediaSession*>(context), timestamp, receiveRate, lossRate,
                                       abaRate, delayDiff, arrivalDiff);
}

}  // namespace qel::client

void QelClientMediaSessionOnBandwidthReport(QelClientMediaSession* session, const QelRtcpSubpacket* report) {
  if (report->type == QEL_RTCPPACKETTYPE_Rtpfb) {
    QelAbaOldFeedbackReceived(&session->aba, report);
  } else if (report->psfb.afb.unknown.afbKind == QEL_RTCPPSFBAFBKIND_Abafb) {
    QelAbaFeedbackReceived(&session->aba, report);
  } else {
    qel::MutexLock lock(&session->aba.mutex);
    session->aba.senderRate = report->psfb.afb.albr.bitrate;
  }
  const QelInt estimate = QelClientMediaSessionGetAvailableBandwidth(session);
  if (report->type == QEL_RTCPPACKETTYPE_Rtpfb || report->psfb.afb.unknown.afbKind == QEL_RTCPPSFBAFBKIND_Abafb) {
    QelClientMediaSessionReallocateBandwidth(session);
  }
  if (report->type == QEL_RTCPPACKETTYPE_Psfb) {
    QelClientMediaSessionListenersNotifySendBandwidth(&session->listeners, session, estimate);
    QelResourceManagerAddSendSample(&session->resourceManager, estimate, QelClientMediaSessionGetTotalRate(session));
  }
}
