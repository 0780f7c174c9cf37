/*
 * Sets up the program for one shell command and reports how its link work goes. The constructor
 * hooks the link's events to a progress line; Connect then reads the configuration, lays the
 * command's options over it, applies it and looks for a calculator if asked. The directory readers
 * build on Connect and hand back a failure's exit code through their parameter. LinkFailure turns
 * the error an exchange leaves behind into a message and an exit code.
 */
#include "cli/calc_session.h"

#include "cli/progress_line.h"
#include "link/directory.h"
#include "link/packet.h"
#include "platform/host.h"
#include "shell/startup.h"

namespace kelmo::cli {
namespace {

constexpr Nanos kProgressInterval = 100'000'000;  // redraws of the progress line, at most

// The port the configuration's DEFAULT_PORT lines end on, as start-up would select it.
uint8_t ConfiguredPort(const ConfigFile& file) {
    // Values outside the port range are skipped and the last valid one wins; without one, the
    // first parallel port stands.
    uint8_t port = kFirstParallelPort;
    for (const uint16_t value : file.default_ports) {
        if (value >= kFirstSerialPort && value <= kLastPort) port = static_cast<uint8_t>(value);
    }
    return port;
}

// --port, --device and --model stand in for what kelmo!.ini says of the port and the model.
void ApplyLinkOptions(const Invocation& invocation, ConfigFile& file) {
    const uint8_t port = invocation.port ? invocation.port : ConfiguredPort(file);
    // A single entry replaces the list, so the port chosen here is the one it ends on.
    file.default_ports = {port};
    if (invocation.device) {
        // Ports other than USB count from 1, so port 1 uses devices[0].
        if (port == kUsbPort) file.config.usb_device = *invocation.device;
        else file.config.port_devices.devices[port - 1] = invocation.device;
    }
    if (invocation.to_archive) file.config.send_to_archive = true;
    if (invocation.model) {
        file.config.calc_model = *invocation.model;
        file.config.calc_model_source = "--model";
    }
}

// The notes of kelmo!.ini that hold for this command: --model stands in for CALC_MODEL.
void WarnOfConfiguration(const CommandRun& run, const ConfigFile& file) {
    for (const ConfigNote& note : file.notes) {
        if (note.key != "CALC_MODEL" || !run.invocation.model) run.Warn(note.line);
    }
}

// The setting that says what backs the port.
std::string DeviceKey(uint8_t port) {
    return port == kUsbPort ? "USB_DEVICE" : std::string(kPortDeviceKeys[port - 1]);
}

}  // namespace

CalcSession::CalcSession(CommandRun& run) : program(run.host), run_(run) {
    if (!WantsProgress()) return;
    // The handlers capture `this`, which they can rely on because a session cannot be copied to
    // another place.
    program.link_events.progress_begin = [this](uint32_t) {
        // Both clocks start together, so a transfer that takes less than 100 ms prints its final
        // line alone.
        progress_start_ = progress_shown_ = program.host.Now();
    };
    program.link_events.progress_byte = [this](uint32_t index, uint32_t total) {
        // `index` counts from 0: index 99 of 100 gives 100 bytes done and the final line.
        ShowProgress(index + 1, total, index + 1 == total);
    };
}

bool CalcSession::WantsProgress() const noexcept {
    return !run_.invocation.quiet && run_.io.err_is_terminal;
}

void CalcSession::ShowProgress(uint32_t done, uint32_t total, bool final) {
    if (!WantsProgress()) return;
    const Nanos now = program.host.Now();
    // The final call skips the interval, so the line ends on the full count and gets its newline.
    if (!final && now - progress_shown_ < kProgressInterval) return;
    progress_shown_ = now;
    const std::string line = ProgressLine(progress_name_, done, total, now - progress_start_);
    run_.io.progress("\r" + line + (final ? "\n" : ""));
}

std::optional<int> CalcSession::Connect(Search search) {
    ConfigFile file = ReadConfigurationFile(program);
    ApplyLinkOptions(run_.invocation, file);
    WarnOfConfiguration(run_, file);
    // `file` is moved away here, so the options and warnings have to come first.
    const std::optional<std::string> fatal = ApplyConfiguration(program, std::move(file));
    for (const std::string& note : program.startup_notes) run_.Note("kelmo: " + note);
    program.startup_notes.clear();
    if (fatal) {
        const uint8_t port = program.cable.selected_port;
        return run_.Fail(kExitLinkError, std::string(PortNames[port]) + " is absent: give --device " +
                                             "PATH or set " + DeviceKey(port) +
                                             " in kelmo!.ini");
    }
    if (search == Search::kFirst && !SearchCalculator(program)) {
        // Esc is reported as an interruption with its own exit code; any other failed search gets
        // the not-found text.
        const bool esc = program.cable.link_error == link_error::kEscPressed;
        return esc ? LinkFailure()
                   : run_.Fail(kExitLinkError, LinkFailureText(program, CalculatorNotFoundText(program)));
    }
    return std::nullopt;
}

std::optional<std::vector<DirectoryEntry>> CalcSession::ConnectAndReadEntries(int& failure) {
    if (const auto failed = Connect()) {
        failure = *failed;
        return std::nullopt;
    }
    std::vector<DirectoryEntry> entries = ReadCalcDirectory(program);
    // A link error drops the entries already read, so the caller does not take a partial directory
    // for a whole one.
    if (!LinkOk(program)) {
        failure = LinkFailure();
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<ListedVariable>> CalcSession::ConnectAndReadDirectory(int& failure) {
    const auto entries = ConnectAndReadEntries(failure);
    if (!entries) return std::nullopt;
    return WithFolders(*entries);
}

int CalcSession::LinkFailure() {
    if (program.cable.link_error == link_error::kEscPressed) {
        return run_.Fail(kExitInterrupted, "interrupted");
    }
    return run_.Fail(kExitLinkError, LinkFailureText(program));
}

}  // namespace kelmo::cli
