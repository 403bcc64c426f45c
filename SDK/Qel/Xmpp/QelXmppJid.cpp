#include "Xmpp/QelXmppJid.h"

#include "Os/QelModule.h"
#include "Os/QelUtilsModule.h"
#include "Utils/QelWideString.h"
#include "Xml/QelStringPrep.h"
#include "Xml/QelXmlModule.h"

#include <cstring>
#include <iterator>

namespace {

QelInt xmppJidUseCount = 0;

constexpr QelModuleTableEntry kXmppJidModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelXmlInitialize, &QelXmlUninitialize},
};

enum class XmppJidPart { Node, Domain, Resource };

// Where the parts of an address lie. The resource starts after the first "/";
// the node ends at the first "@" before it.
struct XmppJidLayout {
  QelSizeT nodeEnd = 0;  // 0 when there is no node
  QelSizeT domainStart = 0;
  QelSizeT domainEnd = 0;
  QelSizeT resourceStart = 0;  // == length when there is no resource
  bool hasResource = false;
};

XmppJidLayout XmppJidLocate(const QelString* address) {
  XmppJidLayout layout;
  const QelSizeT length = QelStringLength(address);
  const QelSizeT slash = QelStringFindChar(address, 0, '/');
  layout.domainEnd = slash == QEL_STRING_NOT_FOUND ? length : slash;
  layout.hasResource = slash != QEL_STRING_NOT_FOUND;
  layout.resourceStart = layout.hasResource ? slash + 1 : length;
  const char* text = QelStringCStr(address);
  for (QelSizeT i = 0; i < layout.domainEnd; ++i) {
    if (text[i] == '@') {
      layout.nodeEnd = i;
      layout.domainStart = i + 1;
      break;
    }
  }
  return layout;
}

bool XmppJidIsAscii(const char* bytes, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

void XmppJidFoldAscii(char* bytes, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) {
    if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<char>(bytes[i] - 'A' + 'a');
  }
}

// Owns a wide string for the length of one preparation.
class XmppJidWide {
 public:
  explicit XmppJidWide(QelAllocator* allocator) { QelWideStringConstructDefault(&value_, allocator); }
  ~XmppJidWide() { QelWideStringDestruct(&value_); }
  XmppJidWide(const XmppJidWide&) = delete;
  XmppJidWide& operator=(const XmppJidWide&) = delete;
  QelWideString* get() { return &value_; }

 private:
  QelWideString value_;
};

bool XmppJidMapNonAscii(QelString* out, const char* bytes, QelSizeT count, XmppJidPart part) {
  XmppJidWide wide(out->allocator);
  if (QelWideStringAssignCStrLen(wide.get(), bytes, count) == nullptr) return false;
  bool ok = false;
  switch (part) {
    case XmppJidPart::Node:
      ok = QelStringPrepNodeMap(wide.get(), wide.get()) && QelStringPrepNormalize(wide.get(), wide.get());
      break;
    case XmppJidPart::Domain:
      ok = QelStringPrepNormalize(wide.get(), wide.get()) && QelStringPrepNodeMap(wide.get(), wide.get());
      break;
    case XmppJidPart::Resource:
      ok = QelStringPrepResourceMap(wide.get(), wide.get()) && QelStringPrepNormalize(wide.get(), wide.get());
      break;
  }
  // A mapped text holding U+0000 would be cut short on the way back.
  for (QelSizeT i = 0; ok && i < wide.get()->length; ++i) ok = wide.get()->buffer[i] != 0;
  return ok && QelStringAssignUtf32CStr(out, wide.get()->buffer) != nullptr;
}

bool XmppJidTrimResource(QelString* out) {
  if (QelStringIsEmpty(out)) return true;
  const QelSizeT first = QelStringFindFirstNotChar(out, 0, ' ');
  if (first == QEL_STRING_NOT_FOUND) return false;
  const QelSizeT last = QelStringFindLastNotChar(out, QEL_STRING_NOT_FOUND, ' ');
  return QelStringErase(out, last + 1, QEL_STRING_NOT_FOUND) != nullptr && QelStringErase(out, 0, first) != nullptr;
}

// Prepares into a fresh string, so that out may alias the source and keeps
// its content on failure.
bool XmppJidPreparePart(QelString* out, const char* bytes, QelSizeT count, XmppJidPart part) {
  QelString prepared;
  QelStringConstructDefault(&prepared, out->allocator);
  bool ok;
  if (XmppJidIsAscii(bytes, count)) {
    ok = QelStringAssignCStrLen(&prepared, bytes, count) != nullptr;
    if (ok && part != XmppJidPart::Resource) XmppJidFoldAscii(prepared.buffer, prepared.length);
  } else {
    ok = XmppJidMapNonAscii(&prepared, bytes, count, part);
  }
  if (ok && part == XmppJidPart::Resource) ok = XmppJidTrimResource(&prepared);
  // Width mapping turns full-width "@" and "/" into separators, which would
  // split the prepared address differently.
  if (ok && part != XmppJidPart::Resource)
    ok = QelStringFindFirstOfChars(&prepared, 0, "@/", 2) == QEL_STRING_NOT_FOUND;
  if (ok) QelStringSwap(out, &prepared);
  QelStringDestruct(&prepared);
  return ok;
}

bool XmppJidPrepareRange(QelString* out, const QelString* text, QelSizeT position, QelSizeT count, XmppJidPart part) {
  const QelSizeT length = QelStringLength(text);
  if (position > length) return false;
  if (count > length - position) count = length - position;
  // A domain never holds "@"; one that did would split differently once the
  // prepared address is read again.
  if (part == XmppJidPart::Domain && std::memchr(QelStringCStr(text) + position, '@', count) != nullptr) {
    return false;
  }
  return XmppJidPreparePart(out, QelStringCStr(text) + position, count, part);
}

// node "@" domain, or domain alone for an empty node.
bool XmppJidJoinBare(QelString* bare, const QelString* node, const QelString* domain) {
  QelStringClear(bare);
  if (!QelStringIsEmpty(node) &&
      (QelStringAppend(bare, node) == nullptr || QelStringAppendChar(bare, '@') == nullptr)) {
    return false;
  }
  return QelStringAppend(bare, domain) != nullptr;
}

// Strings that exist only for the length of one call.
class XmppJidScratch {
 public:
  explicit XmppJidScratch(QelAllocator* allocator) {
    for (QelString& s : strings_) QelStringConstructDefault(&s, allocator);
  }
  ~XmppJidScratch() {
    for (QelString& s : strings_) QelStringDestruct(&s);
  }
  XmppJidScratch(const XmppJidScratch&) = delete;
  XmppJidScratch& operator=(const XmppJidScratch&) = delete;
  QelString* operator[](int i) { return &strings_[i]; }

 private:
  QelString strings_[4];
};

}  // namespace

QelBool QelXmppJidInitialize(void) {
  return QelModuleInitialize(kXmppJidModuleTable, std::size(kXmppJidModuleTable), &xmppJidUseCount);
}

void QelXmppJidUninitialize(void) {
  QelModuleUninitialize(kXmppJidModuleTable, std::size(kXmppJidModuleTable), &xmppJidUseCount);
}

QelBool QelXmppJidPrepareNode(QelString* out, const QelString* text, QelSizeT position, QelSizeT count) {
  return XmppJidPrepareRange(out, text, position, count, XmppJidPart::Node);
}

QelBool QelXmppJidPrepareDomain(QelString* out, const QelString* text, QelSizeT position, QelSizeT count) {
  return XmppJidPrepareRange(out, text, position, count, XmppJidPart::Domain);
}

QelBool QelXmppJidPrepareResource(QelString* out, const QelString* text, QelSizeT position, QelSizeT count) {
  return XmppJidPrepareRange(out, text, position, count, XmppJidPart::Resource);
}

QelBool QelXmppJidSplit(const QelString* address, QelString* bare, QelString* node, QelString* domain,
                        QelString* resource) {
  const XmppJidLayout at = XmppJidLocate(address);
  XmppJidScratch scratch(address->allocator);
  QelString* preparedNode = node != nullptr ? node : scratch[0];
  QelString* preparedDomain = domain != nullptr ? domain : scratch[1];
  const bool needParts = node != nullptr || domain != nullptr ||
                         (bare != nullptr && !XmppJidIsAscii(QelStringCStr(address), at.domainEnd));
  if (needParts && (!QelXmppJidPrepareNode(preparedNode, address, 0, at.nodeEnd) ||
                    !QelXmppJidPrepareDomain(preparedDomain, address, at.domainStart, at.domainEnd - at.domainStart))) {
    return false;
  }
  if (resource != nullptr) {
    const QelSizeT count = at.hasResource ? QelStringLength(address) - at.resourceStart : 0;
    if (!QelXmppJidPrepareResource(resource, address, at.resourceStart, count)) return false;
  }
  if (bare == nullptr) return true;
  if (!needParts || XmppJidIsAscii(QelStringCStr(address), at.domainEnd)) {
    // An empty node leaves no "@" behind, as in the prepared address.
    const QelSizeT start = at.nodeEnd == 0 ? at.domainStart : 0;
    if (QelStringAssignCStrLen(bare, QelStringCStr(address) + start, at.domainEnd - start) == nullptr) return false;
    XmppJidFoldAscii(bare->buffer, bare->length);
    return true;
  }
  return XmppJidJoinBare(bare, preparedNode, preparedDomain);
}

QelBool QelXmppJidPrepare(QelString* address) {
  XmppJidScratch parts(address->allocator);
  if (!QelXmppJidSplit(address, nullptr, parts[0], parts[1], parts[2])) return false;
  QelString* joined = parts[3];
  if (!XmppJidJoinBare(joined, parts[0], parts[1])) return false;
  if (!QelStringIsEmpty(parts[2]) &&
      (QelStringAppendChar(joined, '/') == nullptr || QelStringAppend(joined, parts[2]) == nullptr)) {
    return false;
  }
  QelStringSwap(address, joined);
  return true;
}

QelString* QelXmppJidConstructPrepared(QelString* out, const QelString* address) {
  if (QelStringConstructCopy(out, address) == nullptr) return nullptr;
  if (!QelXmppJidPrepare(out)) {
    QelStringDestruct(out);
    return nullptr;
  }
  return out;
}

QelBool QelXmppJidMakeBare(QelString* address) {
  const QelSizeT slash = QelStringFindChar(address, 0, '/');
  if (slash != QEL_STRING_NOT_FOUND) QelStringErase(address, slash, QEL_STRING_NOT_FOUND);
  if (XmppJidIsAscii(QelStringCStr(address), QelStringLength(address))) {
    if (address->length != 0) XmppJidFoldAscii(address->buffer, address->length);
    return true;
  }
  return QelXmppJidPrepare(address);
}

QelBool QelXmppJidIsValid(const QelString* address) {
  const XmppJidLayout at = XmppJidLocate(address);
  const char* text = QelStringCStr(address);
  XmppJidWide wide(address->allocator);
  if (QelWideStringAssignCStrLen(wide.get(), text, at.nodeEnd) == nullptr ||
      !QelStringPrepNodeMap(wide.get(), wide.get()) || !QelStringPrepNormalize(wide.get(), wide.get()) ||
      !QelStringPrepNodeCheck(wide.get(), QelStringPrepLocalpartForbidden)) {
    return false;
  }
  const QelSizeT resourceLength = QelStringLength(address) - at.resourceStart;
  if (resourceLength == 0) return true;
  if (QelWideStringAssignCStrLen(wide.get(), text + at.resourceStart, resourceLength) == nullptr ||
      !QelStringPrepResourceMap(wide.get(), wide.get()) || !QelStringPrepNormalize(wide.get(), wide.get()) ||
      !QelStringPrepResourceCheck(wide.get(), nullptr)) {
    return false;
  }
  return QelWideStringFindFirstNotChar(wide.get(), 0, ' ') != QEL_STRING_NOT_FOUND;
}
