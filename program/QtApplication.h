// The Qt application of the start modes that run an event loop: the front
// end's and the status window's. Its code lives in modules beside the program
// (simloop.so, and simwindow.so with the widgets), so that console runs load
// no Qt library; the program reaches the application through this table.
#pragma once

#include <functional>
#include <memory>
#include <string>

// A descriptor watched from the event loop; the watch ends with the object.
class ReadableWatch {
public:
  virtual ~ReadableWatch() = default;
  virtual void setEnabled(bool enabled) = 0;
};

struct QtApplication {
  // Makes the application; Qt removes the options it understands itself
  // from the arguments.
  void (*start)(int& argc, char** argv);
  // Destroys the application.
  void (*end)();
  // Runs the event loop until it is told to quit; returns its exit code.
  int (*exec)();
  void (*quit)();
  void (*processEvents)();
  // Calls `readable` from the event loop whenever the descriptor can be
  // read, while the watch is enabled.
  std::unique_ptr<ReadableWatch> (*watchReadable)(int fd, std::function<void()> readable);
  // Calls `call` once from the event loop.
  void (*post)(std::function<void()> call);
  // Sets the widgets' style sheet from Latin-1 or UTF-8 text; null where
  // there are no widgets to style.
  void (*setStyleSheet)(const std::string& text, bool latin1);
};

// The application start-up made, or null: console runs make none.
const QtApplication* runningQtApplication();
void setRunningQtApplication(const QtApplication* application);

// The event-loop module's one export: its table.
extern "C" const QtApplication* simloop_Module();

// The event-loop module (no widgets) of the program's folder, loaded on the
// first call; throws a QuorvaneException that says why when it cannot be
// loaded.
const QtApplication& loadEventLoopModule();
