// The in-memory store of baked slide images: a host RAM disk whose files the host's
// image loading opens like any other file. Any thread; the release comes from the main
// thread at end of activity.
#pragma once

#include <cinema/cinema.h>

namespace cinema {

// Writes the bitmap as `name` in the host image format `format`; on success sets outPath
// to the file's location (left alone on failure).
Bool TextureRamDiskSave(const BaseBitmap* bitmap, const String& name, Int32 format, String& outPath);
Bool TextureRamDiskExists(const String& name);
void TextureRamDiskDelete(const String& name);
// Drops the RAM disk; the next use makes a fresh one. Safe when there is none.
void FreeTextureRamDisk();

} // namespace cinema
