// Where the list file of a run that names none goes: the path derived from
// the netlist when it can be written, else a new file in the user's private
// temporary data folder, never a shared name another user could have taken.
#pragma once

#include "platform/support/YString.h"

class MessageHandler;

// The list file for the derived path; a warning names the new file when it
// is not that path. Empty, with an error, when neither can be written.
YString placeListFile(const YString& derivedPath, MessageHandler& handler);
