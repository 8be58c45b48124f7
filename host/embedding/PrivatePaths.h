#pragma once

#include <string>

namespace host {

// The folders and files that are the app's own (its configuration, data and caches) are for the
// user alone: folders 0700, files 0600. One place for the application and the plug-ins.

// Makes `folder` with every missing folder above it, each 0700 from the start (top down, so none
// is there with wider rights even for a moment); folders already there keep their permissions.
// Answers whether `folder` exists afterwards.
bool makePrivateFolder(const std::string &folder);

// Takes every right of the group and others from the folder or file at `path` (never through a
// symbolic link). Answers what changed, as "<path> from 0755 to 0700", or empty when nothing did
// (nothing there, or already the user's alone).
std::string narrowToOwner(const std::string &path);

} // namespace host
