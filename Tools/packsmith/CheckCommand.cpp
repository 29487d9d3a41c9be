// packsmith check LAUNCHER: everything a launcher needs before it ships, each
// problem on a line of its own: settings set and no longer the build's, the
// studio's names, links and icon in place of the build's, every image the window
// needs present and of its size, the server's files.xml
// reachable and accepted by the launcher's own reader and signature check (a
// launcher that trusts a key needs files.xml.sig, valid, unexpired, by that key),
// its launcher entry this very launcher, the game listed in it.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "Platform/Digest.h"
#include "Framework/IconPicture.h"
#include "Framework/Exception.h"
#include "Framework/MessageBox.h"
#include "Framework/Resources.h"
#include "Resources/DefaultArt.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/common/BuildDefaults.h"
#include "Tools/common/CodeSigning.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/Help.h"
#include "Tools/common/ImagePack.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Tools/common/PngCheck.h"
#include "Tools/common/SkinCheck.h"
#include "Core/Branding.h"
#include "Engine/List/FileListReader.h"
#include "Engine/List/ListSignature.h"
#include "Engine/Check/LocalFileCheck.h"
#include "Core/ListSignatureFormat.h"
#include "Core/TrustedKeys.h"
#include "Skin/WindowImages.h"

namespace packsmith {
namespace {

using Problems = std::vector<std::string>;

std::optional<SettingsFields> CheckSettings(const platform::ResourceBundle& bundle, Problems& problems) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kSettingsResourceId);
  if (!stored) {
    problems.push_back("settings: none; write them with packsmith settings");
    return std::nullopt;
  }
  SettingsFields fields;
  try {
    fields = DecodeSettingsResource(*stored);
  } catch (const SettingsFieldOverrun& error) {
    problems.push_back(std::string("settings: damaged (") + error.what() + "); write all six with packsmith settings");
    return std::nullopt;
  }
  for (const std::string& name : SettingsStillAtBuildDefault(fields)) {
    problems.push_back("settings: " + name + " is still the build's default; set it with packsmith settings --" + name);
  }
  return fields;
}

// The studio's names and links: a launcher that still shows the build's names
// or opens the build's example addresses is not the studio's yet.
void CheckBranding(const platform::ResourceBundle& bundle, Problems& problems) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kBrandingResourceId);
  const Branding branding = stored ? DecodeBranding(*stored) : BuildDefaultBranding();
  const Branding& defaults = BuildDefaultBranding();
  const struct {
    const char* key;
    const char* option;
  } names[] = {{"product", "--product"},
               {"caption", "--caption (or --product)"},
               {"message-title", "--message-title (or --product)"},
               {"shortcut-comment", "--shortcut-comment (or --product)"}};
  std::string links;
  for (const BrandingKey& key : BrandingKeys()) {
    const std::string& value = key.In(branding);
    for (const auto& name : names) {
      if (std::string_view(key.key) == name.key && value == key.In(defaults)) {
        problems.push_back("branding: " + std::string(key.key) + " is still the build's \"" + value +
                           "\"; set it with packsmith branding " + name.option);
      }
    }
    if (value.find("tarnholt.example") != std::string::npos) links += (links.empty() ? "" : ", ") + std::string(key.key);
  }
  if (!links.empty()) {
    problems.push_back("links: " + links + " still open the build's tarnholt.example; set them with packsmith links "
                       "(an empty address opens nothing)");
  }
}

void CheckImages(const platform::ResourceBundle& bundle, Problems& problems) {
  std::optional<UnsealedPack> pack;
  try {
    pack = LauncherImagePack(bundle);
  } catch (const platform::Exception& error) {
    problems.push_back(std::string("image pack: damaged: ") + error.what());
    return;
  }
  if (!pack) {
    problems.push_back("image pack: none; write one with packsmith pack");
    return;
  }
  for (const std::int32_t id : MissingWindowImages(pack->entries)) {
    problems.push_back("image " + std::to_string(id) + ": missing; it is " + SkinImageRole(id).value_or("needed") +
                       " (packsmith pack --merge adds it)");
  }
  for (const std::int32_t id : WindowImageIds()) {
    const auto entry = std::find_if(pack->entries.begin(), pack->entries.end(),
                                    [id](const TEntry& e) { return e.Id == id; });
    if (entry == pack->entries.end()) continue;
    try {
      const std::string label = "image " + std::to_string(id);
      CheckSkinImage(id, DecodePng(PackImageRegion(*pack, *entry), label), label);
    } catch (const platform::Exception& error) {
      problems.push_back(error.what());
    }
  }
}

// The SHA-256 of `bytes` in lower-case hexadecimal; empty when it cannot be had.
std::string Sha256Text(std::span<const std::uint8_t> bytes) {
  const auto digest = platform::DigestOf(platform::DigestAlgorithm::Sha256, bytes);
  return digest ? HexDigits(*digest) : std::string();
}

// The icon: the build's emblem is the build's mark, shown on the player's taskbar
// and desktop, so a launcher that still carries it is not the studio's yet.
void CheckIcon(const platform::ResourceBundle& bundle, Problems& problems) {
  const auto icon = bundle.Find(platform::ResourceType::Picture, platform::kIconPictureName);
  if (!icon) {
    problems.push_back("icon: none (the windows and shortcuts show a generic one); set the studio's with packsmith icon");
  } else if (Sha256Text(*icon) == kDefaultIconDigest) {
    problems.push_back("icon: still the build's emblem; set the studio's with packsmith icon");
  }
}

// What still carries the build's art: the window's images of the default skin. A
// studio may ship them (the default skin names no game), so this is a note on
// standard error, naming the images, not a thing to fix.
void NoteDefaultArt(const platform::ResourceBundle& bundle) {
  std::optional<UnsealedPack> pack;
  try {
    pack = LauncherImagePack(bundle);
  } catch (const platform::Exception&) {
    // CheckImages names the damage.
  }
  if (pack) {
    int shown = 0, defaults = 0;
    std::string ids;
    for (const std::int32_t id : WindowImageIds()) {
      const auto entry = std::find_if(pack->entries.begin(), pack->entries.end(),
                                      [id](const TEntry& e) { return e.Id == id; });
      if (entry == pack->entries.end()) continue;
      ++shown;
      std::string digest;
      try {
        digest = Sha256Text(PackedPngFile(*pack, *entry));
      } catch (const platform::Exception&) {
        continue;  // CheckImages names the damage
      }
      if (std::any_of(std::begin(kDefaultPackDigests), std::end(kDefaultPackDigests),
                      [&](const DefaultArtDigest& d) { return d.id == id && digest == d.sha256; })) {
        ++defaults;
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
      }
    }
    if (defaults == 1) {
      std::cerr << "packsmith: note: art: 1 of the window's " << shown << " images is the build's default skin ("
                << ids << "; packsmith export, change it, packsmith pack)\n";
    } else if (defaults > 0) {
      std::cerr << "packsmith: note: art: " << defaults << " of the window's " << shown
                << " images are the build's default skin (packsmith export, change them, packsmith pack)\n";
    }
  }
}

// A Windows launcher's signature: a broken one is a thing to fix (Windows treats
// the program as tampered with); a missing one is a note, since a studio may ship
// unsigned (Windows then warns players before the first start).
void CheckCodeSignature(const std::string& launcher, Problems& problems) {
  SignatureVerdict verdict;
  try {
    verdict = JudgeSignature(launcher);
  } catch (const platform::Exception& error) {
    problems.push_back(std::string("signature: cannot be judged: ") + error.what());
    return;
  }
  switch (verdict.state) {
    case SignatureState::NotWindows:
    case SignatureState::Intact:
      return;
    case SignatureState::Unsigned:
      std::cerr << "packsmith: note: signature: " << launcher << " is not signed; Windows warns players before it "
                << "starts (packsmith sign, after the last packsmith change)\n";
      return;
    case SignatureState::Broken:
      problems.push_back("signature: broken: " + verdict.detail + "; sign it again with packsmith sign after the "
                         "last packsmith change");
      return;
  }
}

// GET `url` into `body`: the failure in words, or nothing when the server
// answered 200. Bounded: 15 s to connect, 120 s in all.
std::optional<std::string> Fetch(const std::string& url, std::vector<std::uint8_t>& body) {
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return "the transfer library could not start";
  using Write = size_t (*)(char*, size_t, size_t, void*);
  const Write write = [](char* data, size_t size, size_t count, void* target) -> size_t {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(target);
    bytes.insert(bytes.end(), data, data + size * count);
    return size * count;
  };
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(curl.get());
  if (result != CURLE_OK) return std::string(*error != '\0' ? error : curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return "the server answered HTTP " + std::to_string(status);
  return std::nullopt;
}

// What a launcher with `keys` makes of the signature beside `list_url`: each
// refusal as the launcher would word it. Reads files.xml.sig as the run does and
// judges it with the run's own check (a fresh installation: no release accepted
// before). `release` receives the accepted list's release number.
void CheckSignature(const std::string& list_url, const TrustedKeys& keys, const std::vector<std::uint8_t>& list,
                    std::optional<std::uint64_t>& release, Problems& problems) {
  const std::string url = list_url + ".sig";
  std::vector<std::uint8_t> signature;
  const auto failure = Fetch(url, signature);
  if (!keys.SignatureRequired()) {
    // The studio signs, but this launcher checks nothing: a changed list would be taken.
    if (!failure) {
      problems.push_back("server: " + url + " is served, but this launcher trusts no key and checks no signature "
                         "(packsmith keys sets the studio's public key)");
    }
    return;
  }
  const std::string refused = "server: every player's update would be refused: ";
  if (failure) {
    problems.push_back(refused + "this launcher trusts a key, but " + url + " cannot be fetched: " + *failure +
                       " (publish --sign writes it)");
    return;
  }
  if (signature.size() > kLargestSignatureFile) {
    problems.push_back(refused + std::string(kListSignatureName) + " is longer than " +
                       std::to_string(kLargestSignatureFile) + " bytes");
    return;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const ListVerdict verdict = VerifyListSignature(keys, signature, list, static_cast<std::uint64_t>(now), 0);
  if (!verdict.accepted) {
    problems.push_back(refused + verdict.reason);
    return;
  }
  release = verdict.release;
}

// The list's launcher entry against this launcher: a launcher that is not the
// listed one replaces itself with the listed one at the player's first start.
void CheckSelfEntry(const std::string& launcher, const File& entry, const std::string& url, Problems& problems) {
  if (entry.path.empty()) return;
  if (entry.path.find_first_of("\"%\\/") != std::string::npos) {
    problems.push_back("server: " + url + " lists the launcher as \"" + entry.path +
                       "\", a name the launcher refuses to update itself to (no folder, '\"' or '%')");
    return;
  }
  platform::MessageBoxRecorder boxes;  // a launcher that cannot be read is reported below
  if (!FileMatchesEntry(launcher, entry)) {
    problems.push_back("server: " + url + " lists a launcher (" + entry.path + ") that is not " + launcher +
                       ": players' launchers would replace themselves with the listed one (publish --self with "
                       "this launcher, after its last packsmith change)");
  }
}

void CheckServer(const std::string& launcher, const platform::ResourceBundle& bundle, const SettingsFields& settings,
                 std::optional<std::uint64_t>& release, Problems& problems) {
  const std::string url = settings.serverAddress + "files.xml";
  std::vector<std::uint8_t> list;
  if (const auto failure = Fetch(url, list)) {
    problems.push_back("server: cannot fetch " + url + ": " + *failure);
    return;
  }
  const TrustedKeys keys = TrustedKeys::FromBundle(bundle);
  const std::size_t before = problems.size();
  CheckSignature(url, keys, list, release, problems);
  if (problems.size() != before && keys.SignatureRequired()) return;  // the run ends before it reads the list

  std::vector<File> entries;
  File launcher_entry;
  platform::MessageBoxRecorder boxes;  // the reader's refusal, as the player would see it
  bool accepted = false;
  try {
    accepted = ReadFileList(std::move(list), entries, launcher_entry);
  } catch (const platform::Exception& error) {
    problems.push_back("server: the launcher refuses " + url + ": " + error.what());
    return;
  }
  if (!accepted) {
    std::string why;
    for (const auto& box : boxes.Boxes()) why += (why.empty() ? "" : "; ") + box.caption + " " + box.text;
    problems.push_back("server: the launcher refuses " + url + ": " + why);
    return;
  }
  if (keys.SignatureRequired()) {
    if (const auto missing = MissingSha256(entries, launcher_entry)) {
      problems.push_back("server: every player's update would be refused: " + *missing);
      return;
    }
  }
  CheckSelfEntry(launcher, launcher_entry, url, problems);
  std::string game = settings.gameExe;
  std::replace(game.begin(), game.end(), '/', '\\');
  const bool listed = std::any_of(entries.begin(), entries.end(), [&](const File& entry) {
    std::string path = entry.path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path == game;
  });
  if (!listed) {
    problems.push_back("server: " + url + " does not list the game executable " + settings.gameExe +
                       " (publish the game folder that holds it, or correct --game-exe)");
  }
}

}  // namespace

void RunCheckCommand(const std::vector<std::string>& args) {
  const Arguments arguments =
      ParseArguments("check", args, {"LAUNCHER"}, {}, FindCommandHelp("check")->synopsis);
  const std::string& launcher = arguments.files[0];
  const platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  Problems problems;
  const auto settings = CheckSettings(bundle, problems);
  CheckBranding(bundle, problems);
  CheckImages(bundle, problems);
  CheckIcon(bundle, problems);
  NoteDefaultArt(bundle);
  CheckCodeSignature(launcher, problems);
  std::optional<std::uint64_t> release;
  if (settings) CheckServer(launcher, bundle, *settings, release, problems);
  if (!problems.empty()) {
    std::string text;
    for (const std::string& problem : problems) text += problem + "\n";
    text += "check: " + launcher + " is not ready to ship (" + std::to_string(problems.size()) +
            (problems.size() == 1 ? " thing" : " things") + " to fix)";
    throw platform::Exception(text);
  }
  std::cout << launcher << ": ready to ship (settings, images, server " << settings->serverAddress
            << " and its files.xml" << (release ? " signed as release " + std::to_string(*release) : std::string())
            << " checked)\n";
}

}  // namespace packsmith
