// Fuzz target for the image pack loader and the PNG decoder behind it.
//
// Each input is tried twice: as the stored RCDATA 1 resource exactly as given, and
// as plain pack content sealed with its own correct digest, so that the digest
// check does not keep the fuzzer away from the table walk and the decoder. Loading
// may end the process (intercepted here) and lookups may throw the library's
// exception; nothing may crash or read outside the input.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Framework/Exception.h"
#include "Framework/Graphics/PngImage.h"
#include "Framework/ProcessExit.h"
#include "Framework/Resources.h"
#include "Skin/PngPack.h"
#include "Skin/PngPackFormat.h"

namespace {

void LoadAndDecodeAll(std::vector<std::uint8_t> stored) {
  platform::ResourceBundle bundle;
  bundle.Set(platform::ResourceType::RCData, 1, std::move(stored));
  platform::ScopedProcessResources resources(std::move(bundle));
  platform::ProcessExitInterceptor interceptor;
  TPngPack pack;
  try {
    pack.Load(1);
  } catch (const platform::ProcessExitIntercepted&) {
    return;  // a rejected pack: the process would end here
  }
  for (const TEntry& entry : pack.Entries()) {
    platform::TPngImage image;
    try {
      pack.GetImage(entry.Id, image);
    } catch (const platform::Exception&) {
      // A damaged image: the decoder's exception reaches the caller, as intended.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadAndDecodeAll(std::vector<std::uint8_t>(data, data + size));
  LoadAndDecodeAll(SealImagePack({data, size}));
  return 0;
}
