// packsmith check LAUNCHER: everything a launcher needs before it ships, each
// problem on a line of its own: settings set and no longer the build's, every
// image the window needs present and of its size, the server's files.xml
// reachable and accepted by the launcher's own reader, the game listed in it.
#include <curl/curl.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "Platform/Exception.h"
#include "Platform/MessageBox.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/BuildDefaults.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/Help.h"
#include "Tools/packsmith/ImagePack.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Tools/packsmith/PngCheck.h"
#include "Tools/packsmith/SkinCheck.h"
#include "Units/DownloaderThread/FileListReader.h"
#include "Units/WindowImages.h"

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

void CheckServer(const SettingsFields& settings, Problems& problems) {
  const std::string url = settings.serverAddress + "files.xml";
  std::vector<std::uint8_t> list;
  if (const auto failure = Fetch(url, list)) {
    problems.push_back("server: cannot fetch " + url + ": " + *failure);
    return;
  }
  FileSet entries;
  File launcher;
  platform::MessageBoxRecorder boxes;  // the reader's refusal, as the player would see it
  bool accepted = false;
  try {
    accepted = ParseFileList(std::move(list), entries, launcher);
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
  CheckImages(bundle, problems);
  if (settings) CheckServer(*settings, problems);
  if (!problems.empty()) {
    std::string text;
    for (const std::string& problem : problems) text += problem + "\n";
    text += "check: " + launcher + " is not ready to ship (" + std::to_string(problems.size()) +
            (problems.size() == 1 ? " thing" : " things") + " to fix)";
    throw platform::Exception(text);
  }
  std::cout << launcher << ": ready to ship (settings, images, server " << settings->serverAddress
            << " and its files.xml checked)\n";
}

}  // namespace packsmith
