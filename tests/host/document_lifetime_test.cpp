// What a document leaves behind once freed: nothing. The host keeps per-document state
// beside the document (its views, the highlighted handle); a freed document's entries go
// with it, so that making and freeing documents does not grow the heap (and a fuzzer's
// leak check, run after any input whose allocations and frees differ, stays idle).
#include <cinema/cinema.h>

#include "host_testing.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <vector>

namespace {

using namespace cinema;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Makes n documents with an object and a view each, frees them all (each at an address
// of its own); the heap's bytes in use after.
size_t Documents(int n) {
  {
    std::vector<BaseDocument*> docs;
    for (int i = 0; i < n; ++i) {
      BaseDocument* doc = BaseDocument::Alloc();
      doc->InsertObject(BaseObject::Alloc(Ocube), nullptr, nullptr);
      (void)doc->GetActiveBaseDraw();
      docs.push_back(doc);
    }
    for (BaseDocument*& doc : docs) BaseDocument::Free(doc);
  }
  return mallinfo2().uordblks;
}

TEST(DocumentLifetime, FreedDocumentsLeaveTheHeapAsTheyFoundIt) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers keep their own heap";
  // The host's lasting state made, its tables grown to hold as many documents at once.
  (void)Documents(1000);
  const size_t before = Documents(1);
  const size_t after = Documents(1000);
  // A byte a document would be 1000 bytes here.
  EXPECT_LT(after, before + 1000) << "grew by " << after - before << " bytes over 1000 documents";
}

} // namespace
