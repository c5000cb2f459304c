// Test controls of the console: the lines written, and echoing them to stderr.
#include "host_testing.h"
#include "system/system_state.h"

namespace hosttest {

using namespace cinema;

std::vector<ConsoleLine> ConsoleLines() { return hostconsole::ConsoleLines(); }
std::vector<std::string> ConsoleTexts() { return hostconsole::ConsoleTexts(); }
void ClearConsole() { hostconsole::ClearConsole(); }
void EchoConsole(bool on) { hostconsole::EchoConsole(on); }
bool RanOutOfMemory() { return hostconsole::RanOutOfMemory(); }
void ForgetOutOfMemory() { hostconsole::ForgetOutOfMemory(); }

} // namespace hosttest
