#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace system_plugin {

// MD5 of `bytes` as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// True for the empty text and for the all-equal UUIDs firmware ships instead of a real one,
// in any letter case.
bool isPlaceholderUuid(std::string_view text);

// The path of `fileName` in the application folder "cn.fenmoor.book" under `baseFolder`, or
// of the folder itself for an empty name. The folder is made for the user alone when missing.
std::string appFolderPath(const std::string &baseFolder, const std::string &fileName);

// The identifier kept in the application folder's "uid" file. A missing or damaged file is
// replaced by a freshly computed identifier; without a folder the identifier is computed and
// not kept. The folder and the file are the user's alone: wider rights found on them are taken
// away, and a line says so.
std::string loadOrCreateDeviceId(const std::string &baseFolder,
                                 const std::function<std::string()> &computeDeviceId);

// This application's own identifier derived from the machine's id `source` (a machine id or a
// UUID, or any text), in the way machine-id(5) asks applications to: 32 lowercase hexadecimal
// digits that no other application derives from the same machine.
std::string appSpecificId(std::string_view source);

// The app-specific identifier of the product UUID, or of `fallbackText()` when the UUID is a
// placeholder.
std::string computeDeviceId(const std::string &productUuid,
                            const std::function<std::string()> &fallbackText);

} // namespace system_plugin
