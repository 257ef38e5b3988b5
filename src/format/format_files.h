// Where a format may read files: the base's own tree only (see format.h).
#pragma once

#include <string>
#include <string_view>

// The folder that bounds what a format on this base may read: the master file's folder, or
// the folder above it when that folder is the data/ of the web layout (a sibling pfts/ or
// def/ beside it). Empty when base_folder is empty or does not exist.
std::string FormatTreeRoot(const std::string& base_folder);

// Resolves `name` (an @file's name; '\' taken as '/') against `folder`, inside `root`: an
// absolute name, a name whose real path (links followed) leaves `root`, or a file that does
// not exist is refused with a message. On success `path` is the real path.
bool ResolveFormatFile(const std::string& root, const std::string& folder, std::string_view name, std::string* path,
                       std::string* message);

// Reads a whole file of at most `limit` bytes.
bool ReadFormatFile(const std::string& path, size_t limit, std::string* text, std::string* message);

// True for a base name a format may name (ref, l, npost): letters, digits, '_' and '-'.
bool PlainBaseName(std::string_view name);
