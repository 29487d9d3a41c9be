// The commands that write the launcher's branding (RCDATA 64834): branding (the
// product's name, publisher and version, the caption, message title and shortcut
// comment) and links (the link buttons'
// addresses). Only the options given change; the rest keep the launcher's
// current values, or the build's defaults where it carries none.
#include <iostream>
#include <map>

#include "Framework/Exception.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/ExecutableResources.h"
#include "Tools/packsmith/Help.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Core/Branding.h"
#include "Core/SettingsFormat.h"

namespace packsmith {
namespace {

using Kind = OptionSpec::Kind;

// Options that set several keys at once: "--website URL" sets all three languages.
struct OptionKeys {
  const char* option;
  std::vector<const char*> keys;
};

const std::vector<OptionKeys>& TextOptions() {
  static const std::vector<OptionKeys> options = {
      {"product", {"product"}}, {"publisher", {"publisher"}},
      {"version", {"version"}}, {"caption", {"caption"}},
      {"message-title", {"message-title"}}, {"shortcut-comment", {"shortcut-comment"}},
      {"news-place", {"news-place"}}};
  return options;
}

const std::vector<OptionKeys>& LinkOptions() {
  static const std::vector<OptionKeys> options = {
      {"website", {"website-en", "website-pt", "website-es"}},
      {"website-en", {"website-en"}},
      {"website-pt", {"website-pt"}},
      {"website-es", {"website-es"}},
      {"pass-recovery", {"pass-recovery-en", "pass-recovery-pt", "pass-recovery-es"}},
      {"pass-recovery-en", {"pass-recovery-en"}},
      {"pass-recovery-pt", {"pass-recovery-pt"}},
      {"pass-recovery-es", {"pass-recovery-es"}},
      {"discord", {"discord"}},
      {"account", {"account"}},
      {"youtube", {"youtube"}},
      {"facebook", {"facebook"}},
  };
  return options;
}

bool HasControlCharacter(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) return true;
  }
  return false;
}

// A text shown in the window or a box: not empty, one line, at most 200 bytes.
void CheckText(const std::string& option, const std::string& value) {
  if (value.empty()) throw platform::Exception("--" + option + " must not be empty");
  if (value.size() > 200) throw platform::Exception("--" + option + " is longer than 200 bytes");
  if (HasControlCharacter(value)) {
    throw platform::Exception("--" + option + " must not contain control characters (such as a line break or tab)");
  }
}

// The news page's place in the window: "X,Y,W,H" (Core/Branding.h says the
// ranges); anything else would leave the launcher at its default place unnoticed.
void CheckNewsPlace(const std::string& option, const std::string& value) {
  if (ParseNewsPlace(value)) return;
  throw platform::Exception("--" + option + " must be X,Y,W,H: four whole numbers, X and Y up to 10000, W and H " +
                            "from 1 to 4000: \"" + (HasControlCharacter(value) ? std::string("?") : value) + "\"");
}

void CheckBrandingValue(const std::string& option, const std::string& value) {
  if (option == "news-place") {
    CheckNewsPlace(option, value);
  } else {
    CheckText(option, value);
  }
}

// An address the launcher hands to the desktop's browser: empty (the button opens
// nothing) or an http or https address without spaces or control characters, so
// that it can never be taken for an option or a local file.
void CheckLink(const std::string& option, const std::string& value) {
  if (value.empty()) return;
  const bool web = value.rfind("https://", 0) == 0 || value.rfind("http://", 0) == 0;
  if (!web) throw platform::Exception("--" + option + " must start with https:// or http://, or be empty: \"" + value + "\"");
  if (value.size() > 2000) throw platform::Exception("--" + option + " is longer than 2000 bytes");
  if (value.find(' ') != std::string::npos || HasControlCharacter(value)) {
    throw platform::Exception("--" + option + " must not contain spaces or control characters");
  }
}

// A new product name is taken up by the texts that still show the old one and
// that this call does not set: the caption, the message title, the shortcut's
// comment and, in the settings, the shortcut's name. A studio's own text stays.
void FollowProduct(const std::string& old_product, const std::map<std::string, std::string>& given,
                   Branding& branding, platform::ResourceBundle& bundle) {
  const std::string& product = branding.product;
  if (product == old_product) return;
  if (!given.contains("caption") && branding.caption == old_product) branding.caption = product;
  if (!given.contains("message-title") && branding.messageTitle == old_product) branding.messageTitle = product;
  if (!given.contains("shortcut-comment") && branding.shortcutComment == DefaultShortcutComment(old_product)) {
    branding.shortcutComment = DefaultShortcutComment(product);
  }
  const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
  if (!stored) return;
  SettingsFields settings;
  try {
    settings = DecodeSettingsResource(*stored);
  } catch (const SettingsFieldOverrun&) {
    return;  // damaged settings are the settings command's to replace
  }
  if (settings.shortcutName != old_product) return;
  // The shortcut's name is a file name on the desktop.
  if (product.find_first_of("/\\:*?\"<>|") != std::string::npos) {
    std::cerr << "packsmith: note: the shortcut keeps the name \"" << old_product
              << "\": the product's name is not a file name (set one with packsmith settings --shortcut)\n";
    return;
  }
  settings.shortcutName = product;
  bundle.Set(platform::ResourceType::RCData, kSettingsResourceId, EncodeSettingsResource(settings));
}

void RunBrandingWriter(const char* command, const std::vector<OptionKeys>& option_keys,
                       void (*check)(const std::string&, const std::string&), const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs;
  for (const OptionKeys& option : option_keys) specs.push_back({option.option, Kind::Value});
  specs.push_back({"force", Kind::Flag});
  Arguments arguments = ParseArguments(command, args, {"LAUNCHER"}, specs, FindCommandHelp(command)->synopsis);
  const std::string& launcher = arguments.files[0];
  const bool force = arguments.Has("force");
  arguments.options.erase("force");
  if (arguments.options.empty()) {
    throw platform::Exception(std::string(command) + ": nothing given (packsmith help " + command + " lists the options)");
  }
  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  const auto stored = bundle.Find(platform::ResourceType::RCData, kBrandingResourceId);
  Branding branding = stored ? DecodeBranding(*stored) : BuildDefaultBranding();
  const std::string old_product = branding.product;
  std::string refusals;
  for (const OptionKeys& option : option_keys) {
    const auto given = arguments.options.find(option.option);
    if (given == arguments.options.end()) continue;
    try {
      check(option.option, given->second);
    } catch (const platform::Exception& refusal) {
      refusals += (refusals.empty() ? "" : "\n") + std::string(refusal.what());
      continue;
    }
    for (const char* key : option.keys) {
      for (const BrandingKey& known : BrandingKeys()) {
        if (std::string_view(known.key) == key) known.In(branding) = given->second;
      }
    }
  }
  if (!refusals.empty()) throw platform::Exception(refusals);
  FollowProduct(old_product, arguments.options, branding, bundle);
  bundle.Set(platform::ResourceType::RCData, kBrandingResourceId, EncodeBranding(branding));
  // The names also go into a Windows launcher's own version information.
  platform::ExecutableEdit edit;
  if (std::string_view(command) == "branding") edit = ExecutableVersionEdit(branding, launcher);
  WriteLauncher(launcher, bundle, force ? platform::ReadOnlyTarget::Replace : platform::ReadOnlyTarget::Refuse,
                command, edit);
}

}  // namespace

void RunBrandingCommand(const std::vector<std::string>& args) {
  RunBrandingWriter("branding", TextOptions(), CheckBrandingValue, args);
}

void RunLinksCommand(const std::vector<std::string>& args) {
  RunBrandingWriter("links", LinkOptions(), CheckLink, args);
}

}  // namespace packsmith
