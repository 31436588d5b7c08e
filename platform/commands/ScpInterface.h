// What the script processor offers to the program and what the program may
// override: keeping a user interface alive during long scripts, showing the
// status window, and running commands on behalf of a remote front end.
#pragma once

#include "platform/support/YList.h"
#include "platform/support/YString.h"

// A command the front end may offer: registered with flag 8.
struct RemoteCommandInfo {
  YString name;
  int flags = 0;
};

class ScpInterface {
public:
  // Commands registered with this flag are listed to the front end.
  static constexpr int remoteCommandFlag = 8;

  virtual ~ScpInterface() = default;

  // Lets a user interface process pending events; nothing without one.
  virtual void processGuiEvents() {}
  // Appends the commands listed to the front end; false when the list is null.
  virtual bool getRemoteCommands(YList<RemoteCommandInfo>* list);
  // Runs command `name` with the argument text through the default message
  // handler; true when it succeeded.
  virtual bool runRemoteCommand(const YString& name, const YString& arguments, bool guiAction, bool wait,
                                bool echo);
  // Runs a command text typed by the user.
  virtual void enterCommand(const char* text);
  virtual void showStatusWindow() {}
};
