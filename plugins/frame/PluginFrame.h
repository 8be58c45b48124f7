#pragma once

#include "embedding/MethodChannel.h"
#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"
#include "embedding/Value.h"

#include <memory>
#include <string>
#include <string_view>

// What the six plug-in libraries share: the platform version answer, argument checks, the
// event notification and log lines.
namespace plugin_frame {

// The body of every registration export: resolves the host's handle and runs the plug-in's
// registration, letting no exception cross into the host.
void registerFromHandle(QvPluginRegistrarRef ref, void (*registerWith)(host::PluginRegistrar *));

// "getPlatformVersion": "Linux " followed by the kernel release.
std::string platformVersion();

// The argument as a map, or null after answering the call with the bad-argument error.
const host::ValueMap *requireMap(const host::Value &arguments, const host::MethodResult &result);

// The value under `key` of `map`, or null after answering with the bad-argument error.
const host::Value *requireKey(const host::ValueMap &map, std::string_view key,
                              const host::MethodResult &result);

// The error reply for an argument of the wrong kind.
void replyBadArgument(const host::MethodResult &result, std::string_view what);

// The empty map that methods without a result answer.
host::Value emptyMap();

// "onEvent" with one map, sent without a reply handler.
void sendEvent(const host::MethodChannel &channel, host::ValueMap event);

// One line on standard output, flushed at once. Lines from several threads never interleave.
void logLine(std::string_view line);

// Held by a plug-in object while it lives. The messenger keeps a channel's handler after the
// channel object is gone and may outlive the plug-ins, so handlers see the plug-in only through
// this token.
using Lifetime = std::shared_ptr<const int>;
inline Lifetime makeLifetime() { return std::make_shared<const int>(0); }

// Installs the channel's handler: each call goes to `dispatch` while `owner` lives; afterwards
// it is answered "not implemented", as on a channel without a handler.
void setDispatchHandler(const host::MethodChannel &channel, const Lifetime &owner,
                        host::MethodCallHandler dispatch);

} // namespace plugin_frame
