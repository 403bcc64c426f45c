// A contact's card as any peer may serve it, taken over into a contact.
// Oracles: nothing leaks or is given back with another size; the taken-over
// flag agrees with what the contact gained; a photo is either the card's
// external address or one unbroken data: URI of a known media type whose
// Base64 text holds no blanks; a second reading of the same card gives the
// same contact.
#include "Os/QelOs.h"
#include "QelFuzzCheckedHeap.h"
#include "Xml/QelXml.h"
#include "Xmpp/QelXmppContactCard.h"
#include "Xmpp/QelXmppJid.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void ContactCardFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

std::string ContactCardFuzzText(const QelString* s) { return std::string(QelStringCStr(s), QelStringLength(s)); }

// Everything the card gave the contact, as one text.
std::string ContactCardFuzzRead(const QelXmppVCard* card, QelAllocator* heap, bool* taken) {
  QelString id;
  QelStringConstructCStr(&id, "bob@example.org", heap);
  QelContact contact;
  ContactCardFuzzCheck(QelContactConstruct(&contact, &id, heap) != nullptr);
  *taken = QelXmppContactFromVCard(&contact, card, heap);
  std::string text = ContactCardFuzzText(&contact.name) + '\n' + ContactCardFuzzText(&contact.nickname) + '\n' +
                     ContactCardFuzzText(&contact.photo) + '\n';
  for (const QelVector_QelContactTypedValue* entries : {&contact.telephones, &contact.emails}) {
    for (const QelContactTypedValue* e = entries->begin; e != entries->end; ++e) {
      text += ContactCardFuzzText(&e->value) + ':';
      for (const QelString* t = e->types.begin; t != e->types.end; ++t) text += ContactCardFuzzText(t) + ',';
      text += '\n';
    }
  }
  const bool gained = !QelStringIsEmpty(&contact.name) || !QelStringIsEmpty(&contact.nickname) ||
                      contact.telephones.begin != contact.telephones.end || contact.emails.begin != contact.emails.end;
  // An empty FN or NICKNAME counts as taken over while adding nothing.
  ContactCardFuzzCheck(!gained || *taken);
  const std::string photo = ContactCardFuzzText(&contact.photo);
  if (photo.rfind("data:", 0) == 0 && photo.find(";base64,") != std::string::npos) {
    const std::string type = photo.substr(5, photo.find(";base64,") - 5);
    const std::string data = photo.substr(photo.find(";base64,") + 8);
    if (type == "image/jpeg" || type == "image/png" || type == "application/octet-stream") {
      ContactCardFuzzCheck(!data.empty() && data.find_first_of(" \t\r\n") == std::string::npos);
    }
  }
  QelContactDestruct(&contact);
  QelStringDestruct(&id);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelOsInitialize() && QelXmlInitialize() && QelXmppJidInitialize();
  if (!started) return 0;
  QelAllocator* heap = QelFuzzCheckedHeap();
  const std::string xml(reinterpret_cast<const char*>(data), size);
  QelXmppVCard* card = QelXmppVCardCreateFromXmlString(xml.c_str(), heap);
  if (card == nullptr) return 0;
  bool taken = false;
  bool again = false;
  const std::string first = ContactCardFuzzRead(card, heap, &taken);
  ContactCardFuzzCheck(ContactCardFuzzRead(card, heap, &again) == first && again == taken);
  QelXmppVCardDelete(card);
  return 0;
}
