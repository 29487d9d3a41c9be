// The commands that make what a studio hands to Windows players: sign (an
// Authenticode signature on launcher.exe or setup.exe, through osslsigncode) and
// setup (a per-user setup.exe for the branded launcher, through NSIS's makensis).
#include <filesystem>
#include <iostream>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/SafeWrite.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/common/CodeSigning.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/Help.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Tools/common/PngCheck.h"
#include "Tools/common/ScratchFolder.h"
#include "Tools/packsmith/SetupScript.h"
#include "Tools/common/IconFile.h"
#include "Core/Branding.h"
#include "Core/SettingsFormat.h"

namespace packsmith {
namespace {

namespace fs = std::filesystem;
using Kind = OptionSpec::Kind;

// Shared by sign and setup, so both commands accept the same signing options.
const std::vector<OptionSpec> kSigningOptions = {{"cert", Kind::Value}, {"key", Kind::Value}, {"timestamp", Kind::Value}};

// The signing options of `arguments`: nothing when neither --cert nor --key is
// given; both are needed together.
std::optional<SigningRequest> SigningOptions(const char* command, const Arguments& arguments) {
  // One half given alone is an error rather than an unsigned result, so a forgotten option does
  // not pass unnoticed. That includes a lone --timestamp.
  if (!arguments.Has("cert") && !arguments.Has("key")) {
    if (arguments.Has("timestamp")) throw platform::Exception(std::string(command) + ": --timestamp needs --cert and --key");
    return std::nullopt;
  }
  if (!arguments.Has("cert")) throw platform::Exception(std::string(command) + ": --key needs --cert CERT.pem");
  if (!arguments.Has("key")) throw platform::Exception(std::string(command) + ": --cert needs --key KEY.pem");
  SigningRequest request;
  request.certificate = arguments.options.at("cert");
  request.key = arguments.options.at("key");
  if (arguments.Has("timestamp")) request.timestampUrl = arguments.options.at("timestamp");
  return request;
}

// A launcher without a branding resource gets the default branding, so callers need no case of
// their own for it.
Branding LauncherBranding(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kBrandingResourceId);
  return stored ? DecodeBranding(*stored) : BuildDefaultBranding();
}


void WriteScratch(const fs::path& path, std::span<const std::uint8_t> bytes) {
  platform::SafeWriteFile(path.string(), bytes);
}

}  // namespace

void RunSignCommand(const std::vector<std::string>& args) {
  const Arguments arguments = ParseArguments("sign", args, {"FILE"}, kSigningOptions, FindCommandHelp("sign")->synopsis);
  const auto request = SigningOptions("sign", arguments);
  // SigningOptions returns nothing when neither option is given. Setup takes that as a wish for an
  // unsigned build, but sign has nothing to do without them.
  if (!request) throw platform::Exception("sign: --cert CERT.pem and --key KEY.pem are needed");
  const std::string& file = arguments.files[0];
  SigningRequest named = *request;
  // A launcher's signature shows the game's name and site; another program's none.
  try {
    // A platform::Exception from the reading or the decoding lands in the catch below, and the
    // description and url stay as SigningOptions left them. An empty bundle ends the same way.
    const platform::ResourceBundle bundle = platform::ReadBundleFromFile(file);
    if (!bundle.Empty()) {
      const Branding branding = LauncherBranding(bundle);
      named.description = branding.product;
      named.url = branding.website[0];
    }
  } catch (const platform::Exception&) {
    // Not a launcher (setup.exe): signed without a description.
  }
  // Stands outside the try block, so a signing failure reaches the caller instead of being taken
  // for "not a launcher".
  SignExecutable(file, named);
  std::cout << file << " signed\n";
}

// Gathers the facts from the launcher's resources, signs the launcher if asked, lets makensis
// build the setup in a scratch folder and only then writes it to its destination. The checks of
// the launcher, its settings and its file name come before signing, so a launcher they refuse is
// left unchanged.
void RunSetupCommand(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = kSigningOptions;
  const Arguments arguments =
      ParseArguments("setup", args, {"LAUNCHER", "SETUP"}, specs, FindCommandHelp("setup")->synopsis);
  const auto signing = SigningOptions("setup", arguments);
  const std::string& launcher = arguments.files[0];
  const fs::path setup = fs::absolute(arguments.files[1]);

  const auto launcher_bytes = platform::ReadFileBytes(launcher);
  if (!launcher_bytes) throw platform::Exception("Cannot read " + launcher + ": " + launcher_bytes.Error().text);
  if (!IsWindowsExecutable(*launcher_bytes)) {
    throw platform::Exception("setup: " + launcher + " is not a Windows launcher (build launcher.exe: "
                              "WINDOWS=1 bash scripts/release-build.sh)");
  }
  const platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  const auto stored_settings = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
  if (!stored_settings) throw platform::Exception("setup: " + launcher + " has no settings; write them with packsmith settings first");
  SettingsFields settings;
  try {
    settings = DecodeSettingsResource(*stored_settings);
  } catch (const SettingsFieldOverrun& error) {
    throw platform::Exception("setup: " + launcher + "'s settings are damaged (" + error.what() + ")");
  }
  const Branding branding = LauncherBranding(bundle);

  SetupFacts facts;
  facts.product = branding.product;
  facts.publisher = branding.publisher;
  facts.version = branding.version;
  facts.website = branding.website[0];
  // Only the last part of the path counts: "out/launcher.exe" is installed as "launcher.exe".
  facts.launcherName = fs::path(launcher).filename().string();
  // The name goes into a quoted command line and the launcher's update script.
  if (facts.launcherName.find_first_of("\"'`%$") != std::string::npos) {
    throw platform::Exception("setup: the launcher's file name \"" + facts.launcherName +
                              "\" holds a quote, \"%\" or \"$\"; give it a plain name (and keep it for every release)");
  }
  // The settings may hold an empty shortcut name; the product then stands in for it. Either
  // becomes a file name, since the script appends ".lnk": "Cats: Two" turns into "Cats_ Two".
  facts.shortcutName = WindowsFileName(settings.shortcutName.empty() ? branding.product : settings.shortcutName);
  facts.gameExe = settings.gameExe;

  const ScratchFolder scratch("setup");
  // Asked to sign, the studio's launcher itself is signed and then packed: the
  // launcher it publishes (publish --self) must be the one the setup installs.
  if (signing) {
    // A copy, so the description and site go to the launcher alone; the finished setup is signed
    // below with the plain request.
    SigningRequest named = *signing;
    named.description = branding.product;
    named.url = branding.website[0];
    SignExecutable(launcher, named);
    std::cout << launcher << " signed\n";
  }
  // makensis works from the script's folder, so a relative launcher path would be looked for in
  // the scratch folder.
  facts.launcherFile = fs::absolute(launcher).string();
  if (const auto icon = bundle.Find(platform::ResourceType::Picture, "Icon")) {
    // A stored icon that is not a complete PNG ends the command here. The returned size decides
    // whether an icon file is built from it.
    const PngSize size = CheckPng(*icon, "the launcher's icon");
    if (size.width <= rescomp::kLargestIconSide && size.height <= rescomp::kLargestIconSide) {
      facts.iconFile = (scratch.Path() / "launcher.ico").string();
      WriteScratch(facts.iconFile,
                   rescomp::BuildIconFile({{size.width, size.height, std::vector<std::uint8_t>(icon->begin(), icon->end())}}));
    }
  }
  // Built beside the script first: if makensis fails, the file at the destination has not been
  // touched.
  const fs::path built = scratch.Path() / "setup.exe";
  facts.outputFile = built.string();
  const std::string script = SetupScript(facts);
  const fs::path script_file = scratch.Path() / "setup.nsi";
  WriteScratch(script_file, std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
  // The script carries no byte order mark, so its encoding has to be named. -V2 limits the output
  // to warnings and errors, which go into the message when the build fails.
  const auto made = platform::RunForOutput("makensis", {"-V2", "-INPUTCHARSET", "UTF8", script_file.string()});
  if (!made) throw platform::Exception("setup: cannot start makensis (install NSIS: apt-get install nsis)");
  // Success needs both a zero exit status and the file itself.
  if (made->status != 0 || !fs::exists(built)) {
    throw platform::Exception("setup: makensis refused the setup script:\n" + made->output);
  }
  const auto setup_bytes = platform::ReadFileBytes(built.string());
  if (!setup_bytes) throw platform::Exception("Cannot read the setup makensis wrote: " + setup_bytes.Error().text);
  platform::SafeWriteOptions options;
  options.readOnly = platform::ReadOnlyTarget::Replace;
  platform::SafeWriteFile(setup.string(), *setup_bytes, options);
  // Signing comes last because a signature covers the file's bytes, and a later change would break
  // it. For the same reason the launcher was signed before it was packed.
  if (signing) SignExecutable(setup.string(), *signing);
  std::cout << "setup written to " << arguments.files[1] << " (installs " << facts.product
            << (facts.version.empty() ? "" : " " + facts.version) << " for the current user"
            << (signing ? "; the launcher and the setup are signed" : "") << ")\n";
}

}  // namespace packsmith
