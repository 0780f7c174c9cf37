// The settings of kelmo!.ini with their built-in defaults; the shell reads the file at start-up,
// every subsystem reads the settings it needs from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/calc_model.h"
#include "platform/devices/usb_link.h"
#include "platform/io_ports.h"

namespace kelmo {

struct Config {
    uint8_t default_port = 5;  // 1..4 COM1..COM4, 5..8 LPT1..LPT4, 9 USB
    std::string default_path;  // empty: the start-up directory
    std::optional<std::string> default_mask;  // DEFAULT_MASK; none: the calculator's model's
    uint16_t get_interleave_delay = 10;  // ticks
    uint16_t send_interleave_delay = 0;  // ticks; stored, nothing reads it
    bool ti_auto_dir = false;
    bool auto_deselect = true;
    bool get_var_overwrite_confirm = true;
    bool send_var_overwrite_confirm = true;
    bool file_overwrite_confirm = true;
    uint16_t double_clic_delay = 50;  // ticks
    bool skip_ti_reset = false;
    uint16_t ti_search_max = 2;
    bool multi_merge = false;
    uint16_t parallel_iteration = 8;  // 1..64
    uint16_t joke_range = 30000;      // ticks; 0 turns the screen mirror off
    std::string virtual_ti92_memory;  // VIRTUAL_TI92_MEMORY; empty: the demo memory
    std::string virtual_ti92_fault;   // VIRTUAL_TI92_FAULT: a line fault, as "cut 3 17"
    CalcModel virtual_calc_model = CalcModel::Ti92;  // VIRTUAL_CALC_MODEL: the one it plays
    bool send_to_archive = false;     // SEND_TO_ARCHIVE: the family stores what is sent in Flash
    ModelSetting calc_model;          // CALC_MODEL; AUTO: the model the calculator answers as
    // Where calc_model was set, for the message that a calculator of another model answered.
    std::string calc_model_source = "CALC_MODEL in kelmo!.ini";
    PortMapping port_devices;         // COM1_DEVICE..COM4_DEVICE, LPT1_DEVICE..LPT4_DEVICE
    // USB_DEVICE: which USB link cable, "auto" (the first found), "BUS:ADDRESS" or a serial
    // number; empty: no USB port.
    std::string usb_device{kFirstUsbCable};
};

}  // namespace kelmo
