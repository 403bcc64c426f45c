// The SRTP records of a media description as the SRTP context takes them:
// the first master key, and the ciphers and authentications of the RTP and
// RTCP components.
#include "RtpSession/Private/QelRtpSessionPrivate.h"

namespace qel::rtp {
namespace {

const char* TextOf(const QelString* text) { return QelStringCStr(text); }

const QelRtpCipherDescription* DescribeCipher(const QelMediaComponent* component, QelRtpCipherDescription* out) {
  if (component == nullptr || component->encryption == nullptr) return nullptr;
  const QelMediaEncryption* e = component->encryption;
  *out = {TextOf(&e->method), TextOf(&e->mode), e->modePresent != 0, e->keyLength};
  return out;
}

const QelRtpAuthDescription* DescribeAuth(const QelMediaComponent* component, QelRtpAuthDescription* out) {
  if (component == nullptr || component->authentication == nullptr) return nullptr;
  const QelMediaAuthentication* a = component->authentication;
  *out = {TextOf(&a->method), a->modePresent ? TextOf(&a->mode) : "", a->keyLength, a->tagLength};
  return out;
}

bool ComponentAsks(const QelMediaComponent* component) {
  return component != nullptr && (component->encryption != nullptr || component->authentication != nullptr);
}

}  // namespace

QelBool DescriptionAsksForSrtp(QelMediaDescription* description) {
  return ComponentAsks(QelMediaDescriptionFindComponent(description, QEL_MEDIACOMPONENTKIND_Rtp)) ||
         ComponentAsks(QelMediaDescriptionFindComponent(description, QEL_MEDIACOMPONENTKIND_Rtcp));
}

QelBool DescribeSrtp(QelMediaDescription* description, SrtpDescription* out) {
  if (description->srtp == nullptr || description->srtp->keys.begin == description->srtp->keys.end) return false;
  const QelMasterKey* key = description->srtp->keys.begin;
  out->key = {reinterpret_cast<const QelUint8*>(QelStringCStr(&key->key)), static_cast<QelUint>(key->key.length),
              reinterpret_cast<const QelUint8*>(QelStringCStr(&key->salt)), static_cast<QelUint>(key->salt.length), 0};
  const QelMediaComponent* rtp = QelMediaDescriptionFindComponent(description, QEL_MEDIACOMPONENTKIND_Rtp);
  const QelMediaComponent* rtcp = QelMediaDescriptionFindComponent(description, QEL_MEDIACOMPONENTKIND_Rtcp);
  out->rtpCipherPtr = DescribeCipher(rtp, &out->rtpCipher);
  out->rtpAuthPtr = DescribeAuth(rtp, &out->rtpAuth);
  out->rtcpCipherPtr = DescribeCipher(rtcp, &out->rtcpCipher);
  out->rtcpAuthPtr = DescribeAuth(rtcp, &out->rtcpAuth);
  return true;
}

QelUint RtpAuthTagBits(QelMediaDescription* description) {
  const QelMediaComponent* rtp = QelMediaDescriptionFindComponent(description, QEL_MEDIACOMPONENTKIND_Rtp);
  return rtp == nullptr || rtp->authentication == nullptr ? 0 : rtp->authentication->tagLength;
}

}  // namespace qel::rtp
