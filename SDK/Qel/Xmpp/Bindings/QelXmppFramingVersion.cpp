#include "Xmpp/Bindings/QelXmppFramingVersion.h"

namespace {

constexpr char kFramingVersion1[] = "1";

const char* FramingVersionText(const QelString* version) {
  return version == nullptr ? nullptr : QelStringCStr(version);
}

QelBool FramingIsVersion1(const QelString* version) {
  return version != nullptr && QelStringEqualCStr(version, kFramingVersion1);
}

}  // namespace

const char* QelXmppFramingOpenGetVersion(const QelXmppFramingOpen* x) {
  return FramingVersionText(QelXmppFramingOpenAttrsGetVersion(QelXmppFramingOpenGetAttrs(x)));
}

const char* QelXmppFramingCloseGetVersion(const QelXmppFramingClose* x) {
  return FramingVersionText(QelXmppFramingCloseGetVersionString(x));
}

const QelString* QelXmppFramingCloseGetVersionString(const QelXmppFramingClose* x) {
  return QelXmppFramingCloseAttrsGetVersion(QelXmppFramingCloseGetAttrs(x));
}

const char* QelXmppFramingOpenGetVersion1() { return kFramingVersion1; }
const char* QelXmppFramingCloseGetVersion1() { return kFramingVersion1; }

QelBool QelXmppFramingOpenIsVersion1(const QelXmppFramingOpen* x) {
  return FramingIsVersion1(QelXmppFramingOpenAttrsGetVersion(QelXmppFramingOpenGetAttrs(x)));
}

QelBool QelXmppFramingCloseIsVersion1(const QelXmppFramingClose* x) {
  return FramingIsVersion1(QelXmppFramingCloseGetVersionString(x));
}
