// A file saved into memory instead of onto a disk: the picture files the plug-in writes
// whole, and the textures it keeps as bytes.
#pragma once

#include <cinema/filename.h>

#include <functional>
#include <string>

namespace cinema {

enum class BwMemorySave { kSaved, kNoMemory, kFailed };

// Hands save a file name that writes into a memory file of its own, and takes what it
// wrote as bytes. kFailed where the save failed or wrote nothing; bytes are empty unless
// saved.
BwMemorySave BwSaveToMemory(const std::function<bool(Filename&)>& save, std::string& bytes);

}  // namespace cinema
