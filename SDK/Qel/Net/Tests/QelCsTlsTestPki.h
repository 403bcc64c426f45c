// Certificates for the TLS tests, made at run time with OpenSSL (P-256 keys,
// SHA-256 signatures) and written as PEM files into a fresh folder of the
// build tree. Nothing secret is ever committed.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test {

struct TestCredential {
  std::string name;
  std::shared_ptr<X509> certificate;
  std::shared_ptr<EVP_PKEY> key;
  std::string certificatePath;  // the certificate alone
  std::string keyPath;
  std::string pem;  // the certificate's PEM text
};

struct TestCertificateOptions {
  std::vector<std::string> subjectAltNames;  // "DNS:a.example", "IP:127.0.0.1"
  std::vector<std::string> commonNames;      // subject CNs; the name alone when empty
  bool expired = false;
};

class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::string& directory() const { return directory_; }
  // A self-signed root (issuer null) or an intermediate.
  TestCredential MakeAuthority(const std::string& name, const TestCredential* issuer);
  TestCredential MakeLeaf(const std::string& name, const TestCredential& issuer,
                          const TestCertificateOptions& options = {});
  // Concatenates the certificates' PEM texts into a file; returns its path.
  std::string WriteBundle(const std::string& fileName, const std::vector<const TestCredential*>& certificates);
  std::string WriteText(const std::string& fileName, const std::string& text);
  // The credential's key encrypted (AES-256-CBC) under the password.
  std::string WriteEncryptedKey(const TestCredential& credential, const std::string& password);

 private:
  TestCredential Make(const std::string& name, const TestCredential* issuer, bool authority,
                      const TestCertificateOptions& options);
  std::string directory_;
  long serial_ = 1;
};

}  // namespace qel::test
