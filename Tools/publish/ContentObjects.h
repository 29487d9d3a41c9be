#pragma once
// The copies under their content addresses (OUT/objects/<SHA-256 of the copy>.bz2):
// a name that changes whenever the bytes do, so a cache or content network may
// keep each object for good and never hands out an older file for a newer list.

#include <filesystem>
#include <set>
#include <string>

namespace publish {

// Puts `copy` (a finished .bz2 copy in the staging folder) at `address` below
// `staging` as well: a hard link, else a copy. An object already there has the
// same bytes (its name is their digest) and is left alone. Throws PublishError
// when neither works. Main thread.
void PlaceObject(const std::filesystem::path& staging, const std::filesystem::path& copy, const std::string& address);

// Puts each of `addresses` (the objects the earlier list named) that the new
// output lacks into `staging`, from the earlier output `output`: players and
// caches that fetched that list just before this publish still find what it
// names. Objects of older releases are not carried, so the folder holds two
// releases at most. An earlier object that is gone is named in a warning on
// standard error; one that cannot be linked or copied throws PublishError.
// Main thread.
void CarryEarlierObjects(const std::filesystem::path& output, const std::filesystem::path& staging,
                         const std::set<std::string>& addresses);

}  // namespace publish
