/*
 * Makes a throwaway certificate authority and certificates signed by it, by running the openssl
 * command. The constructor writes the authority's key and certificate, which both issuing methods
 * then sign with. All files lie in the object's temporary folder, so returned paths are good only
 * while the authority exists.
 */
#include "Tests/support/TestCertificates.h"

#include <stdexcept>
#include <vector>

#include "Platform/Process.h"

namespace testing_support {

namespace {

void Openssl(const std::vector<std::string>& arguments) {
  // Waits for openssl to end, since the next step reads the files this one writes. A failed start
  // and a non-zero exit code both throw, with the command line as the message.
  auto process = platform::StartProcess("openssl", arguments, platform::ProcessSession::Inherited);
  if (!process || platform::WaitForProcess(*process) != 0) {
    std::string command = "openssl";
    for (const std::string& argument : arguments) command += " " + argument;
    throw std::runtime_error("failed: " + command);
  }
}

// P-256 keys: quick to make, accepted by every TLS library here.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& name) {
  // "-x509" makes req write a self-signed certificate instead of a signing request. The extensions
  // allow it to sign certificates, and clients checking a chain look for them.
  Openssl(Joined({"req", "-x509", "-days", "2", "-subj", "/CN=" + name, "-keyout", folder_ / "ca.key", "-out",
                  CertificatePath(), "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"},
                 kNewKey));
}

std::string TestCertificateAuthority::CertificatePath() const { return folder_ / "ca.pem"; }

ServerCertificate TestCertificateAuthority::IssueServerCertificate() {
  // The counter is shared by both kinds of certificate and keeps names distinct: a server
  // certificate followed by a signer gives server1 and signer2.
  const std::string stem = folder_ / ("server" + std::to_string(++issued_));
  const ServerCertificate issued{stem + ".pem", stem + ".key"};
  Openssl(Joined({"req", "-subj", "/CN=localhost", "-keyout", issued.keyPath, "-out", stem + ".csr"}, kNewKey));
  // openssl x509 does not take extensions over from a request by default, so they are passed in a
  // file. Clients match the host against subjectAltName, hence both the name and the address.
  WriteBytes(stem + ".ext",
             "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
             "basicConstraints=critical,CA:FALSE\n"
             "keyUsage=critical,digitalSignature\n"
             "extendedKeyUsage=serverAuth\n");
  Openssl({"x509", "-req", "-in", stem + ".csr", "-CA", CertificatePath(), "-CAkey", folder_ / "ca.key",
           "-CAcreateserial", "-days", "2", "-extfile", stem + ".ext", "-out", issued.certificatePath});
  return issued;
}

ServerCertificate TestCertificateAuthority::IssueCodeSigningCertificate(const std::string& name) {
  const std::string stem = folder_ / ("signer" + std::to_string(++issued_));
  const ServerCertificate issued{stem + ".pem", stem + ".key"};
  Openssl(Joined({"req", "-subj", "/CN=" + name, "-keyout", issued.keyPath, "-out", stem + ".csr"}, kNewKey));
  // Has no subjectAltName, as a signer is known by its subject and not by a host.
  WriteBytes(stem + ".ext",
             "basicConstraints=critical,CA:FALSE\n"
             "keyUsage=critical,digitalSignature\n"
             "extendedKeyUsage=codeSigning\n");
  Openssl({"x509", "-req", "-in", stem + ".csr", "-CA", CertificatePath(), "-CAkey", folder_ / "ca.key",
           "-CAcreateserial", "-days", "2", "-extfile", stem + ".ext", "-out", issued.certificatePath});
  return issued;
}

}  // namespace testing_support
