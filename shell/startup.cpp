#include "shell/startup.h"

#include "archive/calc_directory.h"
#include "calc/virtual_ti92.h"
#include "formats/ti_file.h"
#include "link/cable.h"
#include "lists/var_list.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "platform/io_ports.h"
#include "shell/config_file.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace kelmo {
namespace {

// Why the port has no device: the key that names none, or the machine's own device missing.
std::string MissingDevice(const Program& p, uint8_t port) {
    const std::string key(kPortDeviceKeys[port - 1]);
    if (p.config.port_devices.devices[port - 1]) return key + " in kelmo!.ini names no device";
    const std::string unit = std::to_string((port - 1) % 4);
    if (port < kFirstParallelPort) return "this machine has no serial port /dev/ttyS" + unit;
    return "this machine has no parallel port /dev/parport" + unit;
}

// The established words, then why, and the settings that would mend it. The USB port is absent
// only when USB_DEVICE is set to nothing.
std::string FatalPortMessage(const Program& p, uint8_t port) {
    const std::string name(PortNames[port]);
    if (port == kUsbPort) {
        return "[INI] DEFAULT_PORT : selected port unavailable (USB): USB_DEVICE in kelmo!.ini "
               "names no cable; set USB_DEVICE in kelmo!.ini to auto (or to the cable's "
               "BUS:ADDRESS or serial number), or DEFAULT_PORT to another port";
    }
    return "[INI] DEFAULT_PORT : selected port unavailable (" + name +
           "): " + MissingDevice(p, port) + "; set " + std::string(kPortDeviceKeys[port - 1]) +
           " in kelmo!.ini to the device behind " + name +
           " (or to virtual), or DEFAULT_PORT to another port";
}

// VIRTUAL_TI92_FAULT places a line fault in the virtual TI-92's exchanges, so that any command
// can be tried on a failing line; a value that names none is noted and places nothing.
calc::Faults PlacedFaults(Program& p) {
    calc::Faults faults;
    const std::string& text = p.config.virtual_ti92_fault;
    if (text.empty()) return faults;
    if (const auto placed = calc::ParseLineFault(text)) {
        faults.from_exchange = placed->exchange;
        faults.line_fault = placed->fault;
    } else {
        p.startup_notes.push_back("VIRTUAL_TI92_FAULT " + text +
                                  " is not cut, corrupt or delay, exchange, byte");
    }
    return faults;
}

// What `virtual` means on a port: the virtual TI-92, from its memory file when one is named.
// A file that cannot be used is noted for the status line, and the demo memory stands in.
PeerFactory VirtualCalculatorFactory(Program& p) {
    return [&p]() -> std::unique_ptr<LinkPeer> {
        const calc::Faults faults = PlacedFaults(p);
        const CalcModel model = p.config.virtual_calc_model;
        calc::MadeCalculator made =
            calc::MakeVirtualTi92(p.config.virtual_ti92_memory, p.host.disk, faults, model);
        if (made.calculator) return std::move(made.calculator);
        p.startup_notes.push_back(made.error + "; demo memory used");
        return std::move(calc::MakeVirtualTi92("", p.host.disk, faults, model).calculator);
    };
}

// DEFAULT_PATH becomes the current directory; one that cannot be entered leaves it as it was.
void EnterDefaultPath(Program& p) {
    const std::string& path = p.config.default_path;
    if (path.empty() || p.host.disk.ChangeDirectory(path)) return;
    p.startup_notes.push_back("DEFAULT_PATH " + path + " not found; staying in " +
                              p.host.disk.CurrentDirectory());
}

// The text of kelmo!.ini. A missing file means the defaults and says nothing; one that is there
// but cannot be read (a folder, a pipe, a device, too large, no access) is named on the status
// line with the reason, and the defaults are used.
std::string ConfigurationText(Program& p) {
    const FileRead read = p.host.disk.ReadLimited(kConfigFileName, kMaxConfigBytes);
    if (read.failure == ReadFailure::kMissing) return {};
    if (!read.ok()) {
        p.startup_notes.push_back(std::string(kConfigFileName) + ": " + ReadFailureText(read) +
                                  "; defaults used");
        return {};
    }
    return std::string(read.bytes.begin(), read.bytes.end());
}

std::optional<std::string> SelectDefaultPorts(Program& p, const std::vector<uint16_t>& ports) {
    for (const uint16_t value : ports) {
        ReadPortTable(p, p.cable);
        if (value >= kFirstSerialPort && value <= kLastPort) {
            p.cable.selected_port = static_cast<uint8_t>(value);
        }
        const uint8_t port = p.cable.selected_port;
        if (p.cable.port_table[port] == 0) return FatalPortMessage(p, port);
        SelectPort(p, p.cable, port);
    }
    return std::nullopt;
}

void ShowStartupNotes(Program& p) {
    std::string text;
    for (const std::string& note : p.startup_notes) text += (text.empty() ? "" : "; ") + note;
    if (!text.empty()) WriteStatusLine(p, kStatusRow, text.substr(0, kTextColumns - 2));
    p.startup_notes.clear();
}

}  // namespace

std::optional<std::string> ReadConfiguration(Program& p) {
    ConfigFile file = ReadConfigurationFile(p);
    for (const ConfigNote& note : file.notes) p.startup_notes.push_back(note.status);
    return ApplyConfiguration(p, std::move(file));
}

ConfigFile ReadConfigurationFile(Program& p) {
    return ParseConfiguration(ConfigurationText(p), p.config);
}

std::optional<std::string> ApplyConfiguration(Program& p, ConfigFile file) {
    p.config = std::move(file.config);
    p.host.ports.Map(p.config.port_devices, p.host.clock, VirtualCalculatorFactory(p));
    p.host.usb = p.config.usb_device.empty() ? nullptr : MakeSilverLink(p.config.usb_device);
    ReadPortTable(p, p.cable);
    SelectPort(p, p.cable, p.cable.selected_port);
    return SelectDefaultPorts(p, file.default_ports);
}

std::optional<std::string> StartUp(Program& p) {
    p.startup_directory = p.host.disk.CurrentDirectory();
    ReadPortTable(p, p.cable);
    SelectPort(p, p.cable, kFirstParallelPort);
    if (auto fatal = ReadConfiguration(p)) {
        SetVideoMode(p, VideoMode::Text);
        return fatal;
    }
    EnterDefaultPath(p);
    p.browser.current_path = p.host.disk.CurrentDirectory();
    p.browser.file_mask = p.config.default_mask.value_or(FileMask(CalcModel::Ti92));
    p.browser.mask_follows_model = !p.config.default_mask;
    ResetLines(p, p.cable);
    InstallTimer(p);
    ResetMouse(p);
    InitArchiveList(p);
    InitCalcList(p);
    p.panel_scroll_armed = true;
    p.flags.archive_saved = true;
    p.calc_dir_valid = false;
    DrawMainScreen(p);
    if (p.config.ti_auto_dir) DirectoryCommand(p);
    ShowStartupNotes(p);
    return std::nullopt;
}

void ShutDown(Program& p) {
    HideMouse(p);
    ClearScreen(p, 0x07);
    ShowCursor(p);
    ResetLines(p, p.cable);
    RestoreTimer(p);
    FreeListRecords(p.calc);
    FreeListData(p.archive);
    FreeListRecords(p.archive);
    p.host.disk.ChangeDirectory(p.startup_directory);
    SetVideoMode(p, VideoMode::Text);
    SetCursorPos(p, 0, 0);
}

}  // namespace kelmo
