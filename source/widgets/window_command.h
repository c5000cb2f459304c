// The command that opens one drawn window. The window is the command's member, so it
// keeps its state between openings and the host can put it back in a saved layout.
// Main thread only.
#pragma once

#include "ground/command_icons.h"

#include <cinema/cinema.h>
#include <cinema/gedialog.h>

#include <new>

namespace cinema::widgets {

struct WindowCommandOptions {
  Int32 id = 0;             // the command's plug-in id, which the window's layout keeps too
  const char* title = "";   // the command's and the window's name
  const char* help = "";    // what the command does, as the host shows it
  BwIcon icon = BwIcon::MANAGER;
  Int32 width = 0;          // the window's size when it first opens
  Int32 height = 0;
};

template <class Window>
class WindowCommand : public CommandData {
public:
  explicit WindowCommand(const WindowCommandOptions& options) : options_(options) {}
  ~WindowCommand() override = default;
  Bool Execute(BaseDocument*, GeDialog*) override {
    return window.Open(DLG_TYPE::ASYNC, options_.id, -1, -1, options_.width, options_.height, 0);
  }
  Int32 GetState(BaseDocument*, GeDialog*) override { return CMD_ENABLED; }
  Bool RestoreLayout(void* secret) override { return window.RestoreLayout(options_.id, 0, secret); }

  Window window;

private:
  WindowCommandOptions options_;
};

// Registers the command with its icon; false when the host or memory refuses it.
template <class Window>
Bool RegisterWindowCommand(const WindowCommandOptions& options) {
  auto* command = new (std::nothrow) WindowCommand<Window>(options);
  if (!command) return false;
  const BwIconPtr icon(BwMakeCommandIcon(options.icon));
  return RegisterCommandPlugin(options.id, String(options.title), 0, icon.get(), String(options.help), command);
}

} // namespace cinema::widgets
