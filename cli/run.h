// One shell command as it runs: the host, what was asked, where the output goes, and the
// commands themselves (each returns its exit code).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"
#include "cli/shell_commands.h"
#include "platform/disk.h"

namespace kelmo::cli {

struct CommandRun {
    Host& host;
    const Invocation& invocation;
    const Streams& io;

    // "kelmo: " and the message on standard error; returns the code.
    int Fail(int code, std::string_view message) const;
    // The same for a problem of a file: "kelmo: PATH: problem", the path made printable.
    int FailOn(int code, std::string_view path, std::string_view problem) const;
    // The conflict's exit code, with its message given, when the file exists and --overwrite
    // was not given.
    std::optional<int> RefuseExisting(const std::string& path) const;
    // RefuseExisting, and the file error's exit code, with its message given, when the folder
    // the file would go in is not there: what can be known of a file to write before the cable
    // is opened.
    std::optional<int> CheckTarget(const std::string& path) const;
    // Writes the file, replacing one only with --overwrite; the failure's exit code, with its
    // message given, when it could not be: the conflict's for a file made under its name
    // during the command.
    std::optional<int> Write(const std::string& path, const std::vector<uint8_t>& bytes) const;
    // A message for a user watching: on a terminal, unless -q silences it.
    void Note(std::string_view message) const;
    // A warning: on standard error, a terminal or a script's log, unless -q silences it.
    void Warn(std::string_view message) const;
    // A file written, for a user watching, as Note.
    void NoteFile(std::string_view path, std::string_view what = "") const;
};

int ListFiles(CommandRun& run);
int ListCalculator(CommandRun& run);
int GetVariables(CommandRun& run);
int SendFiles(CommandRun& run);
int GetBackupFile(CommandRun& run);
int RestoreBackupFile(CommandRun& run);
int SaveScreen(CommandRun& run);

}  // namespace kelmo::cli
