/*
 * Finds the command named by the first word in one table, parses the other words by the shape its
 * entry gives, and calls the entry's function with a CommandRun. The same table supplies the usage
 * line after a parse error, the list of commands and the text of the help command. Words that fail
 * to parse, and a request for help, are answered here without calling the command's function.
 */
#include "cli/shell_commands.h"

#include <array>
#include <string>

#include "cli/file_listing.h"
#include "cli/invocation.h"
#include "cli/printable.h"
#include "cli/run.h"

namespace kelmo::cli {
namespace {

// One command with all that is needed to find, parse, describe and run it. The synopsis goes
// without "Usage: kelmo", which Usage puts before it, and the description ends with a newline,
// because DescribeCommand appends further text straight after it.
struct ShellCommand {
    std::string_view name;
    InvocationShape shape;
    std::string_view synopsis;
    std::string_view description;
    int (*run)(CommandRun& run);
};

// DescribeCommand tests the kLinkOptions part of this to decide whether a command's help explains
// the link options.
constexpr uint16_t kTalks = kLinkOptions | kQuiet;
constexpr size_t kMany = SIZE_MAX;

// Declared ahead because the table holds its address, while its body needs the table through
// FindCommand.
int Help(CommandRun& run);

// The order here is the order in which ListCommands prints. FindCommand stops at the first match,
// so each name may stand only once. In a shape, the two numbers after the options bound the
// operands: help takes 0 or 1, for its optional COMMAND, while screen takes exactly 1, which lets
// SaveScreen read the first operand without a check.
constexpr std::array kCommands{
    ShellCommand{"dir", {kTalks, 0, 0}, "dir",
                 "Lists the calculator's folders and variables, one line per variable: folder,\n"
                 "name, type and size, separated by tabs. A folder without variables has a line\n"
                 "with no name and the type DIR; a type without a name shows its code (0x1A).\n"
                 "A header line comes first when standard output is a terminal.\n",
                 ListCalculator},
    ShellCommand{"get", {kTalks | kOverwrite | kOutputDir | kGroup | kAll, 1, kMany},
                 "get [-o DIR] [--group FILE.92g] [--overwrite] (FOLDER\\NAME... | --all)",
                 "Fetches variables from the calculator: each into a single-variable file named\n"
                 "after it (in DIR with -o or --output), or all of them into one group file with\n"
                 "--group. A group file holds 255 entries (variables and their folders): more\n"
                 "are written as FILE.92g, FILE-2.92g, ..., as standard error says before the\n"
                 "first is fetched. --all fetches every variable. An existing file is not\n"
                 "replaced unless --overwrite is given.\n",
                 GetVariables},
    ShellCommand{"send", {kTalks | kOverwrite | kSkip | kFolder | kArchive, 1, kMany},
                 "send [--overwrite | --skip] [--folder FOLDER] [--archive] FILE...",
                 "Sends the variables of single-variable and group files: a group's into the\n"
                 "folders it names, a single variable into the folder its file names (FOLDER\n"
                 "with --folder). The calculator's directory is read first: when a variable\n"
                 "exists there, nothing is sent and the variables that exist are named, unless\n"
                 "--overwrite replaces them or --skip leaves them and sends the rest. --archive\n"
                 "stores them in the archive memory of a TI-92 Plus, Voyage 200 or TI-89 (as\n"
                 "SEND_TO_ARCHIVE=YES).\n",
                 SendFiles},
    ShellCommand{"backup", {kTalks | kOverwrite, 1, 1}, "backup [--overwrite] FILE.92b",
                 "Fetches a backup of the calculator's whole memory into FILE.92b. A TI-92 Plus,\n"
                 "Voyage 200 or TI-89 is backed up as a group file of every variable but the\n"
                 "Flash applications (FILE.9xg, FILE.v2g, FILE.89g).\n",
                 GetBackupFile},
    ShellCommand{"restore", {kTalks, 1, 1}, "restore FILE.92b",
                 "Sends a backup file back to the calculator, which then holds what it held when\n"
                 "the backup was made. The variables of a family group file each replace the one\n"
                 "of their name, in the memory they were kept in (RAM or archive).\n",
                 RestoreBackupFile},
    ShellCommand{"screen", {kTalks | kOverwrite, 1, 1}, "screen [--overwrite] FILE.png|FILE.bmp",
                 "Saves the calculator's screen as a two-colour picture of 240 x 128 pixels: PNG\n"
                 "for a name ending in .png, BMP for .bmp.\n",
                 SaveScreen},
    ShellCommand{"ls", {0, 1, kMany}, "ls FILE...",
                 "Shows what TI-92 files hold, one line per variable as 'dir' prints them.\n"
                 "Needs no calculator.\n",
                 ListFiles},
    ShellCommand{"help", {0, 0, 1}, "help [COMMAND]",
                 "Describes the commands, or one of them.\n", Help},
};

// Starts with a newline to leave a blank line after the text before it and ends with one because
// kExitCodesText is appended to it.
constexpr std::string_view kLinkOptionsText =
    "\nOptions of the commands that talk to the calculator:\n"
    "  --port PORT     COM1..COM4, LPT1..LPT4 or USB (default: DEFAULT_PORT of kelmo!.ini)\n"
    "  --device PATH   what backs that port, as the *_DEVICE keys (USB_DEVICE for USB)\n"
    "  --model MODEL   AUTO, TI92, TI92PLUS, V200, TI89 or TI89T (default: CALC_MODEL)\n"
    "  --virtual       the built-in virtual TI-92\n"
    "  -q, --quiet     no progress, no messages but errors\n"
    "A value follows its option as the next word or after '=' (--port=COM1, -oDIR);\n"
    "-h or --help anywhere describes the command.\n";

// The numbers repeat the ExitCode values by hand, so a change to one must be made in both places.
// This text comes last in both help outputs and so has no newline at its end.
constexpr std::string_view kExitCodesText =
    "\nExit codes: 0 success, 1 link error, 2 wrong usage, 3 a file that cannot be read or\n"
    "written, 4 a conflict refused, 5 a variable not on the calculator, 130 ended by\n"
    "Ctrl+C. Every argument is checked before the cable is opened.";

// The match is exact, case included: "DIR" finds nothing. The pointer leads into the constant
// table and stays valid for the whole run; it is null for an unknown name.
const ShellCommand* FindCommand(std::string_view name) noexcept {
    for (const ShellCommand& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::string Usage(const ShellCommand& c) { return "Usage: kelmo " + std::string(c.synopsis); }

void DescribeCommand(const Streams& io, const ShellCommand& c) {
    std::string text = Usage(c) + "\n\n" + std::string(c.description);
    if (c.shape.options & kLinkOptions) text += kLinkOptionsText;
    io.out(text + std::string(kExitCodesText));
}

void ListCommands(const Streams& io) {
    std::string text = "Usage: kelmo [COMMAND [OPTIONS] [ARGUMENTS]]\n\n"
                       "Without a command: the full-screen program. The commands:\n";
    for (const ShellCommand& c : kCommands) text += "  kelmo " + std::string(c.synopsis) + "\n";
    text += "\n'kelmo help COMMAND' or 'kelmo COMMAND --help' describes one.\n";
    io.out(text + std::string(kLinkOptionsText) + std::string(kExitCodesText));
}

// Without an operand it prints the same list as a call without a known command, but as a success.
// The comma in the return prints first and then yields the exit code.
int Help(CommandRun& run) {
    if (run.invocation.operands.empty()) return ListCommands(run.io), kExitOk;
    const std::string& asked = run.invocation.operands.front();
    const ShellCommand* c = FindCommand(asked);
    // Fail makes the whole message printable once more. That second pass changes nothing in the
    // word, since its escapes are plain ASCII by then and backslashes are kept.
    if (!c) return run.Fail(kExitUsage, "no command '" + PrintableTyped(asked) + "'");
    DescribeCommand(run.io, *c);
    return kExitOk;
}

}  // namespace

bool IsShellCommand(std::string_view word) noexcept { return FindCommand(word) != nullptr; }

// No words, or an unknown first word, print the list of commands on standard output and still
// return the usage code, so a script sees the failure.
int RunShellCommand(Host& host, std::span<const std::string_view> words, const Streams& streams) {
    const ShellCommand* command = words.empty() ? nullptr : FindCommand(words.front());
    if (!command) return ListCommands(streams), kExitUsage;
    // The command word itself is dropped: "screen a.png" passes on only "a.png", with the name
    // "screen" given separately.
    const ParsedInvocation parsed = ParseInvocation(command->name, command->shape, words.subspan(1));
    // Only the error goes through PrintableTyped. The newline before the usage line is added
    // outside it, since as a control character it would come out as \x0A.
    if (!parsed.invocation) {
        // The error repeats the words it is about, which may be a hostile file's name.
        streams.err("kelmo: " + PrintableTyped(parsed.error) + "\n" + Usage(*command));
        return kExitUsage;
    }
    // Comes before the command's function is called, so asking for help never opens the link.
    if (parsed.invocation->help) return DescribeCommand(streams, *command), kExitOk;
    // CommandRun holds references to the host, the invocation and the streams, so the parsed
    // result has to outlive the call; as a local of this function it does.
    CommandRun run{host, *parsed.invocation, streams};
    return command->run(run);
}

}  // namespace kelmo::cli
