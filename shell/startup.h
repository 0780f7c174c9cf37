// The frame around the program's life: start-up up to the first pass of the command loop, the
// reading of kelmo!.ini, and the shutdown that undoes what start-up did.
#pragma once

#include <optional>
#include <string>

#include "shell/config_file.h"

namespace kelmo {

struct Program;

// Runs start-up in its order. A configuration that names a port the machine does not have
// ends the program before anything is drawn: the message is returned, naming the setting to
// change and the device missing.
std::optional<std::string> StartUp(Program& p);

// Reads kelmo!.ini from the current directory into the settings, maps the ports and selects
// the DEFAULT_PORT lines in their order; the fatal message as for StartUp. A value the file's
// key does not take is noted for the status line.
std::optional<std::string> ReadConfiguration(Program& p);

// The settings of kelmo!.ini in the current directory, not yet in force; a file that cannot be
// read is noted for the user, and the defaults stand. The file's notes are the caller's to show.
ConfigFile ReadConfigurationFile(Program& p);
// Puts settings in force: maps the ports and selects the DEFAULT_PORT lines
// in their order; the fatal message as for StartUp.
std::optional<std::string> ApplyConfiguration(Program& p, ConfigFile file);

// Puts back what start-up set up, frees both lists and returns to the start-up directory. The
// caller then gives the terminal back and prints the exit lines.
void ShutDown(Program& p);

}  // namespace kelmo
