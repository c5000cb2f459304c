// Saving, loading and merging documents as scene files, and what nodes hear of it.
//
// A scene file is a JSON object {"format": "beamwright-scene", "version": 1, ...} holding
// the document's container, objects (with matrices, tags and children), materials (with
// their shader trees), scene hooks and render settings. Node data is kept through its own
// Write and Read, at the disk level it was registered with.
#pragma once

#include <cinema/execution.h>
#include <cinema/scene.h>

namespace cinema {

// Sent to every object, material and hook of a document that was just loaded or merged.
enum : Int32 { MSG_DOCUMENTINFO = 1001078 };
enum : Int32 { MSG_DOCUMENTINFO_TYPE_LOAD = 1001, MSG_DOCUMENTINFO_TYPE_MERGE = 1010 };
struct BWHOST_API DocumentInfoData {
  Int32 type = 0;
  BaseDocument* doc = nullptr;
  BaseList2D* bl = nullptr;
};

// Sent after MSG_DOCUMENTINFO to every object that arrived by a load or a merge; data is
// the document.
enum : Int32 { MSG_DOCUMENT_INSERTED = 22 };

enum class SCENEFILTER : Int32 { NONE = 0, OBJECTS = 1, MATERIALS = 2 };
constexpr SCENEFILTER operator|(SCENEFILTER a, SCENEFILTER b) { return SCENEFILTER(Int32(a) | Int32(b)); }
enum class SAVEDOCUMENTFLAGS : Int32 { NONE = 0 };
constexpr Int32 FORMAT_SCENE = 1001026;

// False (with the reason in error) when the file cannot be written.
BWHOST_API Bool SaveDocument(BaseDocument* doc, const Filename& name, SAVEDOCUMENTFLAGS flags, Int32 format,
                             String* error = nullptr);
// A new document, or null (with the reason in error) for a missing file, a file that is
// no scene or a newer version. Nodes and values that cannot be read are left out or
// replaced by defaults, with console lines that say which and why.
BWHOST_API BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread* thread, String* error = nullptr);
// Adds the file's objects (at the top, in their order) and materials to doc.
BWHOST_API Bool MergeDocument(BaseDocument* doc, const Filename& name, SCENEFILTER flags, BaseThread* thread,
                              String* error = nullptr);

} // namespace cinema
