// Arbitrary bytes as the settings resource through the Settings constructor.
//
// The input is taken as the resource's plain form and scrambled before it is
// stored, so that the fuzzer mutates counts and code units directly; scrambling is
// a fixed one-to-one map, so every stored resource is still reachable.
//
// Checks: the reader never reads beyond the resource (the sanitizer sees to that,
// since the resource lies in a buffer of exactly its size), a refused resource
// shows exactly one box and throws, an accepted one shows none.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Framework/MessageBox.h"
#include "Framework/Resources.h"
#include "Core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> stored(data, data + size);
  ScrambleSettingsBytes(stored);
  platform::ResourceBundle bundle;
  bundle.Set(platform::ResourceType::RCData, kSettingsResourceId, std::move(stored));
  platform::ScopedProcessResources resources(std::move(bundle));
  platform::MessageBoxRecorder boxes;
  bool accepted = false;
  try {
    const Settings settings(static_cast<std::uint16_t>(kSettingsResourceId), 0.0);
    accepted = true;
    // Re-encoding what was read must read back the same texts.
    const SettingsFields again{settings.newsUrl, settings.serverAddress, settings.shortcutName,
                               settings.noShortcut ? "1" : "0", settings.reservedFlag ? "1" : "0", settings.gameExe};
    platform::ScopedProcessResources reencoded([&] {
      platform::ResourceBundle b;
      b.Set(platform::ResourceType::RCData, kSettingsResourceId, EncodeSettingsResource(again));
      return b;
    }());
    const Settings reread(static_cast<std::uint16_t>(kSettingsResourceId), 0.0);
    if (reread.newsUrl != settings.newsUrl || reread.serverAddress != settings.serverAddress ||
        reread.shortcutName != settings.shortcutName || reread.gameExe != settings.gameExe ||
        reread.noShortcut != settings.noShortcut || reread.reservedFlag != settings.reservedFlag) {
      std::abort();
    }
  } catch (const platform::Exception&) {
    // A refused resource: checked below.
  }
  if (boxes.Boxes().size() != (accepted ? 0u : 1u)) std::abort();
  return 0;
}
