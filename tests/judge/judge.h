// What TiLP's libtifiles reads in a file (through kelmo_tifiles_judge), for tests that check
// kelmo's files against a second reader.
#pragma once

#include <optional>
#include <string>

namespace kelmo::test {

// "entries N" and a line per entry (folder, name, type in hex, size); none when libtifiles
// refused the file.
std::optional<std::string> TifilesReads(const std::string& path);

}  // namespace kelmo::test
