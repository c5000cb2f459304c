// Test controls of documents: evaluation on a worker thread, and freeing every document.
#include "host_testing.h"
#include "scene/document_state.h"

namespace hosttest {

using namespace cinema;

void EvaluateOnWorkerThread(bool on) { hostdoc::EvaluateOnWorkerThread(on); }
bool EvaluatesOnWorkerThread() { return hostdoc::EvaluatesOnWorkerThread(); }
bool EvaluateActiveDocument() { return hostdoc::EvaluateActiveDocument(); }
void FreeAllDocuments() { hostdoc::FreeAllDocuments(); }

} // namespace hosttest
