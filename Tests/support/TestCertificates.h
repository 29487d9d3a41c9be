#pragma once
// A certificate authority made for one test, and server certificates it issues,
// written as PEM files by the openssl command into a temporary folder. Nothing
// outside the test trusts them: a client trusts the authority only when it is
// given CertificatePath() as its CA bundle. Test helper; any one thread.

#include <string>

#include "Tests/support/TempFolder.h"

namespace testing_support {

struct ServerCertificate {
  std::string certificatePath;  // PEM certificate, for localhost and 127.0.0.1
  std::string keyPath;          // PEM private key
};

class TestCertificateAuthority {
 public:
  // Makes the authority's key and self-signed certificate, with `name` as its
  // common name. Throws std::runtime_error when openssl fails.
  explicit TestCertificateAuthority(const std::string& name);
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  // The authority's certificate: the CA bundle that makes a client trust it.
  std::string CertificatePath() const;
  // A server certificate for the names "localhost" and 127.0.0.1, signed by this
  // authority, valid for two days. Throws std::runtime_error when openssl fails.
  ServerCertificate IssueServerCertificate();
  // A code-signing certificate (extended key usage codeSigning) for the subject
  // `name`, signed by this authority, valid for two days. Throws std::runtime_error
  // when openssl fails.
  ServerCertificate IssueCodeSigningCertificate(const std::string& name);

 private:
  TempFolder folder_;
  int issued_ = 0;
};

}  // namespace testing_support
