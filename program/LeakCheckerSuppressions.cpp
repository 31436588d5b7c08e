// What the leak checker of sanitizer builds is to ignore: Qt's offscreen
// platform plug-in (tests draw the status window on it) keeps its screen
// objects past the application's end. Unused in other builds.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
