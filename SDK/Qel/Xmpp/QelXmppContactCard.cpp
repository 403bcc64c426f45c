#include "Xmpp/QelXmppContactCard.h"

#include "Utils/QelBase64.h"

#include <cstring>

namespace {

// Positions of the card's properties in its content choice.
enum : QelUint {
  kContactCardFN = 2,
  kContactCardNickname = 4,
  kContactCardPhoto = 5,
  kContactCardTel = 9,
  kContactCardEmail = 10,
};

template <class Content>
struct ContactCardFlag {
  const char* name;
  bool (*present)(const Content* content);
};

const ContactCardFlag<QelXmppTELContent> kContactCardTelFlags[] = {
    {"HOME", [](const QelXmppTELContent* c) { return QelXmppTELContentGetHOMEConst(c) != nullptr; }},
    {"WORK", [](const QelXmppTELContent* c) { return QelXmppTELContentGetWORKConst(c) != nullptr; }},
    {"VOICE", [](const QelXmppTELContent* c) { return QelXmppTELContentGetVOICEConst(c) != nullptr; }},
    {"FAX", [](const QelXmppTELContent* c) { return QelXmppTELContentGetFAXConst(c) != nullptr; }},
    {"PAGER", [](const QelXmppTELContent* c) { return QelXmppTELContentGetPAGERConst(c) != nullptr; }},
    {"MSG", [](const QelXmppTELContent* c) { return QelXmppTELContentGetMSGConst(c) != nullptr; }},
    {"CELL", [](const QelXmppTELContent* c) { return QelXmppTELContentGetCELLConst(c) != nullptr; }},
    {"VIDEO", [](const QelXmppTELContent* c) { return QelXmppTELContentGetVIDEOConst(c) != nullptr; }},
    {"BBS", [](const QelXmppTELContent* c) { return QelXmppTELContentGetBBSConst(c) != nullptr; }},
    {"MODEM", [](const QelXmppTELContent* c) { return QelXmppTELContentGetMODEMConst(c) != nullptr; }},
    {"ISDN", [](const QelXmppTELContent* c) { return QelXmppTELContentGetISDNConst(c) != nullptr; }},
    {"PCS", [](const QelXmppTELContent* c) { return QelXmppTELContentGetPCSConst(c) != nullptr; }},
    {"PREF", [](const QelXmppTELContent* c) { return QelXmppTELContentGetPREFConst(c) != nullptr; }},
};

const ContactCardFlag<QelXmppEMAILContent> kContactCardEmailFlags[] = {
    {"HOME", [](const QelXmppEMAILContent* c) { return QelXmppEMAILContentGetHOMEConst(c) != nullptr; }},
    {"WORK", [](const QelXmppEMAILContent* c) { return QelXmppEMAILContentGetWORKConst(c) != nullptr; }},
    {"INTERNET", [](const QelXmppEMAILContent* c) { return QelXmppEMAILContentGetINTERNETConst(c) != nullptr; }},
    {"PREF", [](const QelXmppEMAILContent* c) { return QelXmppEMAILContentGetPREFConst(c) != nullptr; }},
    {"X400", [](const QelXmppEMAILContent* c) { return QelXmppEMAILContentGetX400Const(c) != nullptr; }},
};

QelBool ContactCardAppend(QelVector_QelContactTypedValue* entries, const char* value, const QelVector_QelString* types,
                          QelAllocator* allocator) {
  QelContactTypedValue entry;
  if (QelContactTypedValueConstruct(&entry, value, types, allocator) == nullptr) return false;
  const QelBool ok = QelVector_QelContactTypedValuePushBack(entries, &entry);
  QelContactTypedValueDestruct(&entry);
  return ok;
}

const char* ContactCardText(const QelString* text) { return text == nullptr ? "" : QelStringCStr(text); }

// The kind words of the flags present, then the entry appended by `add`.
template <class Property, class Content, size_t N>
bool ContactCardAddTyped(QelContact* contact, const Property* property, const Content* (*contentOf)(const Property*),
                         const QelString* (*valueOf)(const Content*), const ContactCardFlag<Content> (&flags)[N],
                         QelBool (*add)(QelContact*, const char*, const QelVector_QelString*)) {
  const Content* content = property == nullptr ? nullptr : contentOf(property);
  const QelString* value = content == nullptr ? nullptr : valueOf(content);
  QelVector_QelString types;
  QelVector_QelStringConstructDefault(&types, contact->allocator);
  bool ok = true;
  for (const ContactCardFlag<Content>& flag : flags) {
    if (ok && content != nullptr && flag.present(content)) {
      ok = QelXmppVCardAddType(&types, flag.name, contact->allocator);
    }
  }
  ok = ok && add(contact, ContactCardText(value), &types);
  QelVector_QelStringDestruct(&types);
  return ok;
}

bool ContactCardIsFold(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// "data:<type>;base64,<text>" with the folding blanks of the text left out.
// The photo is left as it was when the text is empty or not Base64.
bool ContactCardTakePhoto(QelContact* contact, const QelString* binval, QelAllocator* allocator) {
  QelString text;
  QelStringConstructDefault(&text, allocator);
  bool ok = true;
  for (const char* c = QelStringCStr(binval); ok && *c != '\0'; ++c) {
    if (!ContactCardIsFold(*c)) ok = QelStringAppendChar(&text, *c) != nullptr;
  }
  const char* type = ok ? QelXmppVCardPhotoMediaType(QelStringCStr(&text)) : nullptr;
  if (ok && type != nullptr && QelStringLength(&text) > 0) {
    QelString uri;
    QelStringConstructDefault(&uri, allocator);
    ok = QelStringAppendPrintf(&uri, "data:%s;base64,", type) != nullptr && QelStringAppend(&uri, &text) != nullptr &&
         QelStringAssign(&contact->photo, &uri) != nullptr;
    QelStringDestruct(&uri);
  }
  QelStringDestruct(&text);
  return ok;
}

bool ContactCardPhoto(QelContact* contact, const QelXmppPHOTO* photo, QelAllocator* allocator) {
  const QelXmppPHOTOContent* content = photo == nullptr ? nullptr : QelXmppPHOTOGetContentConst(photo);
  if (content == nullptr) return true;
  const QelXmppPHOTOGroup* image = QelXmppPHOTOContentGetS0Const(content);
  const QelString* binval = image == nullptr ? nullptr : QelXmppPHOTOS0GetBINVALConst(image);
  if (binval != nullptr && QelStringLength(binval) > 0) return ContactCardTakePhoto(contact, binval, allocator);
  const QelString* extval = QelXmppPHOTOContentGetEXTVALConst(content);
  return extval == nullptr || QelStringAssign(&contact->photo, extval) != nullptr;
}

}  // namespace

const char* QelXmppVCardPhotoMediaType(const char* binval) {
  char head[13] = {};
  std::strncpy(head, binval, 12);
  unsigned char bytes[9] = {};
  QelSizeT count = 0;
  if (!QelBase64Decode(head, bytes, &count)) return nullptr;
  // Every JPEG starts with a marker after its SOI, JFIF (E0) or Exif (E1)
  // alike; a camera's Exif photo is as much a JPEG as any.
  if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "image/jpeg";
  static const unsigned char kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (count >= 8 && std::memcmp(bytes, kPng, 8) == 0) return "image/png";
  return "application/octet-stream";
}

QelBool QelXmppVCardAddType(QelVector_QelString* types, const char* type, QelAllocator* allocator) {
  QelString word;
  if (QelStringConstructCStr(&word, type, allocator) == nullptr) return false;
  const QelBool ok = QelVector_QelStringPushBack(types, &word);
  QelStringDestruct(&word);
  return ok;
}

QelBool QelXmppContactAddEmail(QelContact* contact, const char* address, const QelVector_QelString* types) {
  return ContactCardAppend(&contact->emails, address, types, contact->allocator);
}

QelBool QelXmppContactAddTelephone(QelContact* contact, const char* number, const QelVector_QelString* types) {
  return ContactCardAppend(&contact->telephones, number, types, contact->allocator);
}

QelBool QelXmppContactFromVCard(QelContact* contact, const QelXmppVCard* card, QelAllocator* allocator) {
  const QelVector_QelXmppVCardContent* items = QelXmppVCardGetContentConst(card);
  if (items == nullptr) return false;
  bool taken = false;
  bool ok = true;
  for (const QelXmppVCardContent* item = items->begin; ok && item != items->end; ++item) {
    switch (QelXmppVCardContentGetChoice(item)) {
      case kContactCardFN:
        ok = QelStringAssignCStr(&contact->name, ContactCardText(QelXmppVCardContentGetFNConst(item))) != nullptr;
        taken = true;
        break;
      case kContactCardNickname:
        ok = QelStringAssignCStr(&contact->nickname, ContactCardText(QelXmppVCardContentGetNICKNAMEConst(item))) !=
             nullptr;
        taken = true;
        break;
      case kContactCardPhoto: ok = ContactCardPhoto(contact, QelXmppVCardContentGetPHOTOConst(item), allocator); break;
      case kContactCardTel:
        ok = ContactCardAddTyped(contact, QelXmppVCardContentGetTELConst(item), &QelXmppTELGetContentConst,
                                 &QelXmppTELContentGetNUMBERConst, kContactCardTelFlags, &QelXmppContactAddTelephone);
        taken = true;
        break;
      case kContactCardEmail:
        ok = ContactCardAddTyped(contact, QelXmppVCardContentGetEMAILConst(item), &QelXmppEMAILGetContentConst,
                                 &QelXmppEMAILContentGetUSERIDConst, kContactCardEmailFlags, &QelXmppContactAddEmail);
        taken = true;
        break;
      default: break;
    }
  }
  return ok && taken;
}
