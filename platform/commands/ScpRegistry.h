// The process's registry of script commands, filled by ScpCommandDef objects.
#pragma once

#include "platform/commands/ScpCommand.h"

#include <vector>

// The command registered under the name (letter case ignored); null when none.
// When two registrations share a name, the earlier one answers.
const ScpCommandDef* scp_FindCommand(const char* name);

// Every registered command, sorted by name (letter case ignored).
std::vector<const ScpCommandDef*> scp_Commands();

void scp_RegisterCommand(const ScpCommandDef* command);
void scp_UnregisterCommand(const ScpCommandDef* command);
