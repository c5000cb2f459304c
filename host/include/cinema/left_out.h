// What a document's load left out of it: a call beyond the interface every host gives,
// kept out of the general header so that a plug-in built as for a host without it sees none
// (the plug-in reaches it only through its host-extras seam).
#pragma once

#include <cinema/scene.h>

#include <string>
#include <vector>

namespace cinema {

// The nodes the load of a document, and the merges into it, left out of it.
struct DocumentLeftOut {
  // As the console named each ("object \"Mesh\" (type 5100): point 3 is not finite"),
  // the first few.
  std::vector<std::string> named;
  Int64 more = 0;  // left out besides them
};

// Empty for a document that was not loaded, or whose load kept every node. Main thread.
BWHOST_API DocumentLeftOut GetDocumentLeftOut(const BaseDocument* doc);

} // namespace cinema
