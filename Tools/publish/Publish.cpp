#include "Tools/publish/Publish.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Tools/common/BuildDefaults.h"
#include "Tools/common/CodeSigning.h"
#include "Tools/publish/ContentObjects.h"
#include "Tools/publish/FileListWriter.h"
#include "Tools/publish/GameFolder.h"
#include "Tools/publish/PublishError.h"
#include "Tools/publish/StagingFolder.h"
#include "Tools/publish/Timestamps.h"
#include "Core/ListSignatureFormat.h"
#include "Core/TrustedKeys.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

constexpr const char* kListName = "files.xml";

bool Overlaps(const fs::path& a, const fs::path& b) {
  const auto [a_end, b_end] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return a_end == a.end() || b_end == b.end();
}

// Refuses an output folder whose replacement would lose something that is not an
// earlier publish, or that overlaps the game folder.
void CheckOutputFolder(const fs::path& output, const fs::path& game) {
  const fs::file_status status = fs::symlink_status(output);
  if (fs::is_symlink(status)) {
    throw PublishError("\"" + output.string() + "\" is a symbolic link; give the folder it points to");
  }
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw PublishError("\"" + output.string() + "\" exists and is not a folder");
    if (!fs::is_empty(output) && !fs::exists(output / kListName)) {
      throw PublishError("\"" + output.string() + "\" is neither empty nor an earlier output (it has no files.xml)");
    }
  }
  if (Overlaps(fs::weakly_canonical(output), fs::canonical(game))) {
    throw PublishError("the output folder \"" + output.string() + "\" and the game folder \"" + game.string() +
                       "\" overlap");
  }
}

// "a\b" or "./a/b" -> "a/b", as ScanGameFolder names files.
std::string Relative(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  return path;
}

std::set<std::string> NamedFiles(const std::vector<std::string>& paths, const char* option,
                                 const std::vector<GameFile>& files) {
  std::set<std::string> named;
  for (const std::string& path : paths) {
    const std::string relative = Relative(path);
    const bool found = std::any_of(files.begin(), files.end(), [&](const GameFile& file) { return file.relative == relative; });
    if (!found) throw PublishError(std::string(option) + " \"" + path + "\": no such file in the game folder");
    named.insert(relative);
  }
  return named;
}

bool SameContent(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  platform::FileHandle first = platform::FileHandle::OpenForRead(a.string());
  platform::FileHandle second = platform::FileHandle::OpenForRead(b.string());
  if (!first.Valid() || !second.Valid()) return false;
  std::vector<char> one(1 << 16), two(1 << 16);
  for (;;) {
    const auto count = first.Read(one.data(), one.size());
    if (!count) return false;
    const auto other = second.Read(two.data(), *count);
    if (!other || *other != *count) return false;
    if (*count == 0) return true;
    if (std::memcmp(one.data(), two.data(), *count) != 0) return false;
  }
}

std::string LauncherName(const fs::path& launcher) {
  const fs::file_status status = fs::status(launcher);
  if (!fs::is_regular_file(status)) throw PublishError("--self \"" + launcher.string() + "\": no such file");
  const std::string name = launcher.filename().string();
  CheckListedName(name, name);
  // The launcher writes its own name, quoted, into its update script.
  if (name.find_first_of("\"%") != std::string::npos) {
    throw PublishError("--self \"" + name + "\": a launcher's name cannot hold a double quote or \"%\"");
  }
  return name;
}

// Refuses a launcher that players' launchers must not replace themselves with.
void CheckBranded(const fs::path& launcher) {
  std::optional<std::string> reason;
  try {
    const platform::ResourceBundle bundle = platform::ReadBundleFromFile(launcher.string());
    reason = bundle.Empty() ? std::optional<std::string>("it is not a launcher (it carries no resources)")
                            : packsmith::UnbrandedLauncherReason(bundle);
  } catch (const platform::Exception& error) {
    reason = std::string("it cannot be read as a launcher: ") + error.what();
  }
  if (reason) {
    throw PublishError("--self \"" + launcher.string() + "\": " + *reason +
                       "; players' launchers would replace themselves with it and lose their settings. Give the "
                       "launcher you branded with packsmith (packsmith check tells what is missing), or "
                       "--allow-unbranded-self to publish it anyway");
  }
}

// A Windows launcher listed without an intact signature: players' launchers
// replace themselves with it, and Windows then warns them at every start of a
// program it does not know. A warning: a studio may ship unsigned.
void WarnUnsigned(const fs::path& launcher) {
  packsmith::SignatureVerdict verdict;
  try {
    verdict = packsmith::JudgeSignature(launcher.string());
  } catch (const platform::Exception& error) {
    std::cerr << "publish: warning: --self \"" << launcher.string() << "\": its signature cannot be judged: "
              << error.what() << "\n";
    return;
  }
  if (verdict.state == packsmith::SignatureState::Unsigned) {
    std::cerr << "publish: warning: --self \"" << launcher.string() << "\" is not signed: Windows warns players "
              << "before it starts (packsmith sign, after the last packsmith change)\n";
  } else if (verdict.state == packsmith::SignatureState::Broken) {
    std::cerr << "publish: warning: --self \"" << launcher.string() << "\" has a broken signature: " << verdict.detail
              << " (packsmith sign it again)\n";
  }
}

// Under --sign, refuses a --self launcher that does not trust the signing key:
// players' launchers would replace themselves with one that refuses the studio's
// next lists, or that trusts no key at all and accepts anybody's. Returns the keys
// it trusts.
TrustedKeys CheckSelfTrustsSigningKey(const fs::path& launcher, const platform::Ed25519PublicKey& signing_key) {
  TrustedKeys trusted;
  try {
    trusted = TrustedKeys::FromBundle(platform::ReadBundleFromFile(launcher.string()));
  } catch (const platform::Exception& error) {
    throw PublishError("--self \"" + launcher.string() + "\": its trusted keys cannot be read: " + error.what());
  }
  const std::string id = HexDigits(platform::KeyIdOf(signing_key));
  std::optional<std::string> fault;
  switch (trusted.GetState()) {
    case TrustedKeys::State::NoneRequired:
      fault = "trusts no signing key, so players' launchers would accept unsigned lists after it";
      break;
    case TrustedKeys::State::Damaged:
      fault = "has a damaged list of trusted keys (" + trusted.Damage() + ")";
      break;
    case TrustedKeys::State::Keys:
      if (!trusted.Find(platform::KeyIdOf(signing_key))) fault = "does not trust the signing key " + id;
      break;
  }
  if (fault) {
    throw PublishError("--self \"" + launcher.string() + "\" " + *fault + "; a signed release never lowers players' "
                       "protection. Brand it with packsmith keys LAUNCHER " + "<the signing key's .pub> first (to "
                       "rotate keys, trust the old and the new key: docs/signing.md)");
  }
  return trusted;
}

}  // namespace

PublishSummary Publish(const PublishOptions& options) {
  std::vector<GameFile> files = ScanGameFolder(options.game_folder);
  CheckOutputFolder(options.output_folder, options.game_folder);
  if (options.signing) CheckSigningKeyPlace(options.signing->keyFile, options.game_folder, options.output_folder);
  const EarlierList earlier = EarlierList::Read(options.output_folder / kListName);
  const std::set<std::string> critical = NamedFiles(options.critical, "--critical", files);
  const std::set<std::string> once = NamedFiles(options.once, "--once", files);
  // The key and the release number are checked before any work is done.
  std::optional<platform::Ed25519SigningKey> key;
  if (options.signing) key = LoadSigningKey(options.signing->keyFile);

  std::optional<std::string> launcher_name;
  if (options.launcher) {
    launcher_name = LauncherName(*options.launcher);
    if (options.unbranded_self == UnbrandedSelf::Refuse) CheckBranded(*options.launcher);
    WarnUnsigned(*options.launcher);
    // A launcher that also lies in the game folder is described by `self` alone:
    // both would be served from the same .bz2 copy.
    const auto same = std::find_if(files.begin(), files.end(),
                                   [&](const GameFile& file) { return file.relative == *launcher_name; });
    if (same != files.end()) {
      if (!SameContent(same->source, *options.launcher)) {
        throw PublishError("--self \"" + options.launcher->string() + "\" differs from \"" + same->relative +
                           "\" in the game folder, which would be served under the same name");
      }
      files.erase(same);
    }
  }
  std::uint64_t release = 0;
  if (key) {
    std::vector<platform::Ed25519PublicKey> known_keys = {key->PublicKey()};
    if (options.launcher) {
      const TrustedKeys trusted = CheckSelfTrustsSigningKey(*options.launcher, key->PublicKey());
      known_keys.insert(known_keys.end(), trusted.Keys().begin(), trusted.Keys().end());
    }
    release = NextRelease(options.output_folder, known_keys, options.signing->release);
  }

  CheckNoPrivateKeys(files, options.private_keys);
  for (const GameFile& file : files) {
    if (IsObjectAddress(file.relative + ".bz2")) {
      throw PublishError("\"" + file.relative + "\": its copy would take the place of a content-addressed object; "
                         "rename the file or its folder");
    }
  }

  StagingFolder staging(options.output_folder);
  // The earlier output's copy of a file, when its list described one at that path.
  const auto earlier_copy = [&](const std::string& relative) -> std::optional<CompressionJob::Earlier> {
    const std::optional<EarlierList::Copy> copy = earlier.CopyAt(relative);
    if (!copy) return std::nullopt;
    return CompressionJob::Earlier{options.output_folder / (relative + ".bz2"), copy->md5, copy->size, copy->length,
                                   copy->sha256};
  };
  std::vector<CompressionJob> jobs;
  for (const GameFile& file : files) {
    jobs.push_back(CompressionJob{file.source, staging.Path() / (file.relative + ".bz2"), file.relative, file.bytes,
                                  earlier_copy(file.relative)});
  }
  if (launcher_name) {
    jobs.push_back(CompressionJob{*options.launcher, staging.Path() / (*launcher_name + ".bz2"),
                                  options.launcher->string(), fs::file_size(*options.launcher),
                                  earlier_copy(*launcher_name)});
  }
  const std::vector<CompressionResult> results = CompressAll(jobs, options.progress);

  // Every copy under its content address, and the objects the earlier list named
  // beside them: all are in place before the list that names them is written.
  for (std::size_t i = 0; i < results.size(); ++i) {
    PlaceObject(staging.Path(), jobs[i].destination, ObjectAddress(results[i].copy_sha256));
  }
  CarryEarlierObjects(options.output_folder, staging.Path(), earlier.Objects());

  PublishSummary summary;
  for (const CompressionResult& result : results) {
    ++(result.source == CompressionResult::Source::Reused ? summary.reused : summary.compressed);
  }
  std::vector<ListEntry> entries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ListEntry entry;
    entry.kind = critical.count(files[i].relative) ? EntryKind::Critical : EntryKind::Normal;
    entry.once = once.count(files[i].relative) > 0;
    entry.listed = files[i].listed;
    entry.size = results[i].compressed;
    entry.md5 = results[i].md5;
    entry.length = results[i].uncompressed;
    if (key) entry.sha256 = results[i].sha256;
    entry.object = ObjectAddress(results[i].copy_sha256);
    entry.timestamp = earlier.TimestampFor(entry.listed, entry.md5);
    if (entry.timestamp == earlier.ChangedTimestamp()) ++summary.changed;
    entries.push_back(std::move(entry));
  }
  summary.files = entries.size();
  std::optional<LauncherEntry> launcher;
  if (launcher_name) {
    launcher = LauncherEntry{*launcher_name, results.back().compressed, results.back().md5,
                             results.back().uncompressed, key ? results.back().sha256 : std::string(),
                             ObjectAddress(results.back().copy_sha256)};
  }

  const std::string list = WriteFileList(launcher, entries);
  const std::string list_path = (staging.Path() / kListName).string();
  platform::FileHandle output = platform::FileHandle::CreateForWrite(list_path);
  const bool written = output.Valid() && output.Write(list.data(), list.size()) == list.size() && output.Close();
  if (!written) throw PublishError("\"" + list_path + "\": cannot write (" + output.Error().text + ")");
  if (key) {
    const std::string signature = MakeSignatureFile(
        *key, std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()), release,
        ExpiryAfterDays(options.signing->expiryDays));
    const std::string signature_path = (staging.Path() / kListSignatureName).string();
    platform::FileHandle signature_output = platform::FileHandle::CreateForWrite(signature_path);
    const bool signature_written = signature_output.Valid() &&
                                   signature_output.Write(signature.data(), signature.size()) == signature.size() &&
                                   signature_output.Close();
    if (!signature_written) {
      throw PublishError("\"" + signature_path + "\": cannot write (" + signature_output.Error().text + ")");
    }
    summary.release = release;
  }
  staging.SwapIn();
  return summary;
}

}  // namespace publish
