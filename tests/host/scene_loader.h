// One input of the scene-file fuzz target: the bytes written to a scratch file and
// loaded as a scene; answers whether a document came back.
#pragma once

#include <cinema/documentio.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline bool LoadSceneBytes(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("bw_scene_input_" + std::to_string(::getpid()) + ".bws")).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  cinema::BaseDocument* doc = cinema::LoadDocument(cinema::Filename(cinema::String(path)), cinema::SCENEFILTER::NONE, nullptr);
  const bool loaded = doc != nullptr;
  cinema::BaseDocument::Free(doc);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return loaded;
}
