// What the program does when the system ends it (SIGTERM, SIGHUP) while the archive holds
// something not saved: the archive goes into group files in the folder the program started in,
// so that nothing fetched is lost.
#pragma once

#include <string>
#include <string_view>

namespace kelmo {

struct Program;

// Nothing when the archive is saved. Otherwise the whole archive as
// "kelmo-recovery-<stamp>.92g" (over 255 entries: "-1", "-2", ... before ".92g"; ".89g" and the
// like for variables of another model of the family), written
// crash-safe beside any file already there, and the lines that say where (or why a file could
// not be written), for standard output.
std::string SaveArchiveForRecovery(Program& p, std::string_view stamp);

}  // namespace kelmo
