// The TLS material a user keeps for its service connections and hands to the
// addresses it builds: its own certificate, key and key password, and the
// authorities it trusts (a CA file, a CA folder and PEM text). The
// process-wide transport applies it to TLS addresses.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct ZoketTlsConfig {
  QelAllocator* allocator;
  QelUint8 firstFlag;     // 1 at construction
  QelUint8 secondFlag;    // 1 at construction
  QelString certificate;  // PEM text or file path, as the TLS layer takes it
  QelString privateKey;
  QelString privateKeyPassword;
  QelString caFile;       // path; the TLS layer's authority list
  QelString caDirectory;  // kept and copied, never applied to an address
  QelString caText;       // PEM certificates
  QelUint value;          // 0 at construction
};

// Both flags set, value 0, every text empty except the CA text, which holds
// the system's trusted root certificates (empty when the system has none).
ZoketTlsConfig* ZoketTlsConfigConstructDefault(ZoketTlsConfig* config, QelAllocator* allocator);
// Null texts count as empty. Of `caTextChoice`, `caFileChoice` and
// `caDirectory`, the first that is not empty is taken; the CA folder always
// comes from `caDirectory`, and the CA text from `caText` unless the choice
// gave it.
ZoketTlsConfig* ZoketTlsConfigConstruct(ZoketTlsConfig* config, const char* certificate, const char* privateKey,
                                        const char* privateKeyPassword, const char* caTextChoice,
                                        const char* caFileChoice, const char* caDirectory, const char* caText,
                                        QelAllocator* allocator);
// Copies the six texts; null when one cannot be copied (the texts copied so
// far stay).
ZoketTlsConfig* ZoketTlsConfigAssign(ZoketTlsConfig* config, const ZoketTlsConfig* other);
void ZoketTlsConfigDestruct(ZoketTlsConfig* config);

void ZoketTlsConfigSetFirstFlag(ZoketTlsConfig* config, QelUint8 flag);
QelUint8 ZoketTlsConfigGetFirstFlag(const ZoketTlsConfig* config);
void ZoketTlsConfigSetSecondFlag(ZoketTlsConfig* config, QelUint8 flag);
QelUint8 ZoketTlsConfigGetSecondFlag(const ZoketTlsConfig* config);
void ZoketTlsConfigSetValue(ZoketTlsConfig* config, QelUint value);
QelUint ZoketTlsConfigGetValue(const ZoketTlsConfig* config);

// Null empties the text. False when memory runs out.
QelBool ZoketTlsConfigSetCaText(ZoketTlsConfig* config, const char* text);
QelBool ZoketTlsConfigSetCaFile(ZoketTlsConfig* config, const char* path);
QelBool ZoketTlsConfigSetCaDirectory(ZoketTlsConfig* config, const char* path);

const QelString* ZoketTlsConfigGetCertificate(const ZoketTlsConfig* config);
const QelString* ZoketTlsConfigGetPrivateKey(const ZoketTlsConfig* config);
const QelString* ZoketTlsConfigGetPrivateKeyPassword(const ZoketTlsConfig* config);
const QelString* ZoketTlsConfigGetCaFile(const ZoketTlsConfig* config);
const QelString* ZoketTlsConfigGetCaDirectory(const ZoketTlsConfig* config);
const QelString* ZoketTlsConfigGetCaText(const ZoketTlsConfig* config);
const char* ZoketTlsConfigGetCertificateCStr(const ZoketTlsConfig* config);
const char* ZoketTlsConfigGetPrivateKeyCStr(const ZoketTlsConfig* config);
const char* ZoketTlsConfigGetPrivateKeyPasswordCStr(const ZoketTlsConfig* config);
const char* ZoketTlsConfigGetCaFileCStr(const ZoketTlsConfig* config);
const char* ZoketTlsConfigGetCaDirectoryCStr(const ZoketTlsConfig* config);
const char* ZoketTlsConfigGetCaTextCStr(const ZoketTlsConfig* config);
