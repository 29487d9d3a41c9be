// The keys command: the public keys a launcher trusts to sign its update lists.
#include <filesystem>
#include <iostream>

#include "Platform/Ed25519.h"
#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/Help.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Core/ListSignatureFormat.h"
#include "Core/TrustedKeys.h"

namespace packsmith {
namespace {

// Throws unless the file can be read and parses as a PEM public key, so a caller never gets a
// half-read key. The message carries the parser's own reason and points to the .pub file, since
// naming the private key file is an easy slip.
platform::Ed25519PublicKey ReadPublicKey(const std::string& path) {
  const auto bytes = platform::ReadFileBytes(path, 1 << 16);
  if (!bytes) throw platform::Exception("keys: cannot read the public key \"" + path + "\"");
  const platform::PublicKeyReading read =
      platform::ReadPublicKeyPem(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!read.key) {
    throw platform::Exception("keys: \"" + path + "\" is refused as a trusted key: " + read.error +
                              " (publish keygen writes the public key beside the private key, as KEY_FILE.pub)");
  }
  return *read.key;
}

// Counts the arguments before the first one starting with "--": LAUNCHER, a.pub, b.pub, --force
// gives 3. RunKeysCommand needs this before parsing, to know how many file names to ask for.
std::size_t LeadingFiles(const std::vector<std::string>& args) {
  std::size_t count = 0;
  while (count < args.size() && args[count].rfind("--", 0) != 0) ++count;
  return count;
}

}  // namespace

void PrintTrustedKeys(const platform::ResourceBundle& bundle) {
  const TrustedKeys keys = TrustedKeys::FromBundle(bundle);
  // The first two states return here, as neither has keys to list; only Keys goes on to the
  // listing below.
  switch (keys.GetState()) {
    case TrustedKeys::State::NoneRequired:
      std::cout << "trusted keys: none (update lists need no signature)\n";
      return;
    case TrustedKeys::State::Damaged:
      std::cout << "trusted keys: damaged (the launcher refuses every list; write them again with packsmith keys)\n"
                << "  " << keys.Damage() << "\n";
      return;
    case TrustedKeys::State::Keys:
      break;
  }
  std::cout << "trusted keys: " << keys.Keys().size() << " (update lists must be signed by one)\n";
  for (const auto& key : keys.Keys())
    std::cout << "  key " << HexDigits(platform::KeyIdOf(key)) << ": " << HexDigits(key) << "\n";
}

void RunKeysCommand(const std::vector<std::string>& args) {
  std::vector<std::string> files = {"LAUNCHER", "PUBLIC_KEY"};
  // The second key is optional: its slot is added only when a third leading file is there to fill
  // it.
  if (LeadingFiles(args) > 2) files.push_back("PUBLIC_KEY");
  const Arguments arguments =
      ParseArguments("keys", args, files, {{"force", OptionSpec::Kind::Flag}}, FindCommandHelp("keys")->synopsis);
  const std::string& launcher = arguments.files[0];
  std::vector<platform::Ed25519PublicKey> keys;
  // Every key is read and checked before the launcher is touched, so a bad key file leaves it
  // unchanged.
  for (std::size_t i = 1; i < arguments.files.size(); ++i) keys.push_back(ReadPublicKey(arguments.files[i]));
  // Compares the decoded keys, not the paths, so two copies of one key file are refused too.
  if (keys.size() == 2 && keys[0] == keys[1]) throw platform::Exception("keys: the same public key is given twice");

  platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher);
  if (bundle.Empty()) throw platform::Exception(launcher + ": not a launcher (the file carries no resource bundle)");
  // The resource is built from the given keys alone; keys already in the launcher are not merged
  // in, so one to be kept must be given again.
  bundle.Set(platform::ResourceType::RCData, kTrustedKeysResourceId, TrustedKeys(keys).ResourceBytes());
  const std::string written = ReplaceLauncherBundle(
      launcher, bundle, arguments.Has("force") ? platform::ReadOnlyTarget::Replace : platform::ReadOnlyTarget::Refuse);
  std::cout << "trusted keys written to " << written << ":\n";
  // These are the same key ids PrintTrustedKeys shows, so the two outputs can be compared.
  for (const auto& key : keys) std::cout << "  key " << HexDigits(platform::KeyIdOf(key)) << "\n";
}

}  // namespace packsmith
