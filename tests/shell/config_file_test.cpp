/*
 * Feeds configuration text to ParseConfiguration and checks the settings, default ports and notes
 * that come out, and number texts straight to ReadConfigNumber. The cases pin down a strict line
 * format: keys match in either case but must start the line and touch the equals sign, and
 * trailing spaces count as part of a value. A later line replaces an earlier one for the same
 * setting, while DEFAULT_PORT lines add up.
 */
#include "shell/config_file.h"

#include <gtest/gtest.h>

namespace kelmo {
namespace {

TEST(ReadConfigNumber, Table) {
    struct Case {
        const char* text;
        uint16_t value;
    };
    // The result is kept modulo 65536: -1 gives 65535, 65537 gives 1 and -$10 gives 65536 - 16 =
    // FFF0h. Leading spaces are skipped, but a character that does not belong, even a trailing
    // space, makes the whole number 0 instead of keeping the digits before it. Hexadecimal is
    // written with $, so the x in 0x10 spoils the number.
    const Case cases[] = {
        {"3", 3},       {"  42", 42},     {"+7", 7},        {"-1", 65535},   {"$2E9B", 0x2E9B},
        {"$ff", 255},   {"65536", 0},     {"65537", 1},     {"3 ", 0},       {"", 0},
        {"   ", 0},     {"$", 0},         {"-", 0},         {"12a", 0},      {"$1G", 0},
        {"-$10", 0xFFF0}, {"99999999999", static_cast<uint16_t>(99999999999ULL)}, {"0x10", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadConfigNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseConfiguration, EmptyAndCommentOnlyFilesGiveTheDefaults) {
    const Config defaults;
    // Both keys are indented, and a key that does not start its line is not recognised, so neither
    // the 9 nor port 1 takes effect.
    for (const char* text : {"", "; comment\n  TI_SEARCH_MAX=9\n\n", " DEFAULT_PORT=1"}) {
        const ConfigFile f = ParseConfiguration(text);
        EXPECT_EQ(f.config.ti_search_max, defaults.ti_search_max) << text;
        EXPECT_EQ(f.config.joke_range, 30000) << text;
        EXPECT_TRUE(f.default_ports.empty()) << text;
    }
}

TEST(ParseConfiguration, SwitchesAreOnOnlyForTheExactWord) {
    struct Case {
        const char* line;
        bool on;
    };
    const Case cases[] = {{"TI_AUTO_DIR=ON", true},  {"TI_AUTO_DIR=on", false},
                          {"TI_AUTO_DIR=ON ", false}, {"TI_AUTO_DIR=", false},
                          {"TI_AUTO_DIR", false},     {"ti_auto_dir=ON", true},
                          {"TI_AUTO_DIR =ON", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseConfiguration(c.line).config.ti_auto_dir, c.on) << c.line;
    }
    // The word depends on the key: SKIP_TI_RESET takes YES where TI_AUTO_DIR takes ON, and a wrong
    // word reads as off.
    EXPECT_FALSE(ParseConfiguration("AUTO_DESELECT=Yes").config.auto_deselect);
    EXPECT_TRUE(ParseConfiguration("SKIP_TI_RESET=YES").config.skip_ti_reset);
    EXPECT_FALSE(ParseConfiguration("FILE_OVERWRITE_CONFIRM=ON").config.file_overwrite_confirm);
}

TEST(ParseConfiguration, NumbersKeysAndTheLastLineWins) {
    // The first value has a trailing space and would read as 0; the lower-case line after it sets
    // 3. The section header is passed over and the keys below it still count.
    const ConfigFile f = ParseConfiguration(
        "TI_SEARCH_MAX=3 \r\n"
        "ti_search_max=3\n"
        "JOKE_RANGE=0\n"
        "DOUBLE_CLIC_DELAY=$20\n"
        "[section]\n"
        "GET_INTERLEAVE_DELAY=5\nGET_INTERLEAVE_DELAY=6\n");
    EXPECT_EQ(f.config.ti_search_max, 3);
    EXPECT_EQ(ParseConfiguration("TI_SEARCH_MAX=3 ").config.ti_search_max, 0);
    EXPECT_EQ(f.config.joke_range, 0);
    EXPECT_EQ(f.config.double_clic_delay, 0x20);
    EXPECT_EQ(f.config.get_interleave_delay, 6);
}

TEST(ParseConfiguration, ParallelIterationOutsideItsRangeIsIgnored) {
    struct Case {
        const char* text;
        uint16_t value;
    };
    // Values from 1 to 64 are accepted. One outside leaves what is in force: 4 followed by 99
    // stays 4, while 65 alone leaves the default 8.
    for (const Case c : {Case{"PARALLEL_ITERATION=0", 8}, Case{"PARALLEL_ITERATION=65", 8},
                         Case{"PARALLEL_ITERATION=64", 64}, Case{"PARALLEL_ITERATION=1", 1},
                         Case{"PARALLEL_ITERATION=4\nPARALLEL_ITERATION=99", 4}}) {
        EXPECT_EQ(ParseConfiguration(c.text).config.parallel_iteration, c.value) << c.text;
    }
}

TEST(ParseConfiguration, PathsAndMask) {
    struct Case {
        const char* text;
        const char* path;
    };
    // One trailing slash is cut, so "rel//" keeps one, and "/" stays whole since cutting it would
    // leave an empty path. Unlike the mask, a path keeps its case.
    for (const Case c : {Case{"DEFAULT_PATH=/home/Ti/calc/", "/home/Ti/calc"},
                         Case{"DEFAULT_PATH=/", "/"}, Case{"DEFAULT_PATH=rel//", "rel/"},
                         Case{"DEFAULT_PATH= spaced", " spaced"}}) {
        EXPECT_EQ(ParseConfiguration(c.text).config.default_path, c.path) << c.text;
    }
    EXPECT_EQ(ParseConfiguration("DEFAULT_MASK=*.92p").config.default_mask, "*.92P");
    EXPECT_FALSE(ParseConfiguration("").config.default_mask);
    EXPECT_EQ(ParseConfiguration("VIRTUAL_TI92_MEMORY=My Calc.img").config.virtual_ti92_memory,
              "My Calc.img");
}

TEST(ParseConfiguration, DefaultPortLinesInOrderAndDeviceKeysFromAnywhere) {
    const ConfigFile f = ParseConfiguration(
        "DEFAULT_PORT=1\nDEFAULT_PORT=9\nCOM1_DEVICE=/dev/ttyUSB0\nlpt2_device=virtual\n"
        "COM5_DEVICE=/dev/x\nCOM1_DEVICE=/dev/ttyUSB1\n");
    // Repeated DEFAULT_PORT lines are kept in file order, while a repeated device key overwrites
    // its slot. COM1 is slot 0 and LPT2 slot 5.
    EXPECT_EQ(f.default_ports, (std::vector<uint16_t>{1, 9}));
    const auto& devices = f.config.port_devices.devices;
    EXPECT_EQ(devices[0], "/dev/ttyUSB1");
    EXPECT_EQ(devices[5], "virtual");
    EXPECT_EQ(devices[1], std::nullopt);
}

TEST(ParseConfiguration, TheUsbCableIsAPortWithAChoiceOfCable) {
    EXPECT_EQ(ParseConfiguration("").config.usb_device, "auto");
    const ConfigFile f = ParseConfiguration("DEFAULT_PORT=USB\nDEFAULT_PORT=usb\nUSB_DEVICE=1:5\n");
    EXPECT_EQ(f.default_ports, (std::vector<uint16_t>{9, 9}));
    EXPECT_EQ(f.config.usb_device, "1:5");
    // An empty value differs from a missing line: it means no USB port, where a missing line means
    // "auto".
    EXPECT_EQ(ParseConfiguration("usb_device=\n").config.usb_device, "") << "no USB port";
}

// A model word that names none leaves the default in force and says so, in the whole sentence
// for a command and within the status line for the full screen; the last line of a key counts.
TEST(ParseConfiguration, AModelWordThatNamesNoneIsNoted) {
    struct Case {
        std::string text;
        ModelSetting model;
        CalcModel virtual_model;
        std::vector<std::string> lines, status;
    };
    const std::string calc_tail = "AUTO|TI92|TI92PLUS|V200|TI89|TI89T";
    // The virtual model has no automatic choice, so AUTO is itself refused there and TI92 takes
    // over.
    const std::string virtual_tail = "TI92|TI92PLUS|V200|TI89|TI89T";
    const Case cases[] = {
        {"CALC_MODEL=ti89\nVIRTUAL_CALC_MODEL=v200\n", {CalcModel::Ti89}, CalcModel::V200, {}, {}},
        {"CALC_MODEL=TI83\n",
         {},
         CalcModel::Ti92,
         {"CALC_MODEL=TI83 in kelmo!.ini is not a model (" + calc_tail + "): AUTO is used"},
         {"CALC_MODEL=TI83 is not " + calc_tail + ": AUTO used"}},
        {"VIRTUAL_CALC_MODEL=AUTO\n",
         {},
         CalcModel::Ti92,
         {"VIRTUAL_CALC_MODEL=AUTO in kelmo!.ini is not a model (" + virtual_tail +
          "): TI92 is used"},
         {"VIRTUAL_CALC_MODEL=AUTO is not " + virtual_tail + ": TI92 used"}},
        {"CALC_MODEL=\nVIRTUAL_CALC_MODEL=TI-89\n",
         {},
         CalcModel::Ti92,
         {"CALC_MODEL= in kelmo!.ini is not a model (" + calc_tail + "): AUTO is used",
          "VIRTUAL_CALC_MODEL=TI-89 in kelmo!.ini is not a model (" + virtual_tail +
              "): TI92 is used"},
         {"CALC_MODEL= is not " + calc_tail + ": AUTO used",
          "VIRTUAL_CALC_MODEL=TI-89 is not " + virtual_tail + ": TI92 used"}},
        {"CALC_MODEL=TI83\nCALC_MODEL=TI92PLUS\n", {CalcModel::Ti92Plus}, CalcModel::Ti92, {}, {}},
        {"CALC_MODEL=TI92\nCALC_MODEL=TI83\n",
         {},
         CalcModel::Ti92,
         {"CALC_MODEL=TI83 in kelmo!.ini is not a model (" + calc_tail + "): AUTO is used"},
         {"CALC_MODEL=TI83 is not " + calc_tail + ": AUTO used"}},
        {"CALC_MODEL=" + std::string(200, 'W') + "\n",
         {},
         CalcModel::Ti92,
         {"CALC_MODEL=" + std::string(200, 'W') + " in kelmo!.ini is not a model (" + calc_tail +
          "): AUTO is used"},
         {"CALC_MODEL=" + std::string(11, 'W') + "... is not " + calc_tail + ": AUTO used"}},
    };
    for (const Case& c : cases) {
        const ConfigFile f = ParseConfiguration(c.text);
        // A bad last line does not fall back to an earlier good one: TI92 then TI83 gives the
        // default, while TI83 then TI92PLUS gives no note.
        EXPECT_EQ(f.config.calc_model, c.model) << c.text;
        EXPECT_EQ(f.config.virtual_calc_model, c.virtual_model) << c.text;
        std::vector<std::string> lines, status;
        for (const ConfigNote& note : f.notes) {
            lines.push_back(note.line);
            status.push_back(note.status);
            // A long word is cut to keep within the limit: 11 for the key and equals sign, 11
            // letters, 3 dots, 8 for " is not ", 34 for the list and 11 for the ending make
            // exactly 78.
            EXPECT_LE(note.status.size(), 78u) << note.status;
        }
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
    }
}

TEST(ParseConfiguration, LinesAreCutAt255Characters) {
    // The key and equals sign use 13 of the 255 characters, so 242 of the 300 letters remain.
    const std::string line = "DEFAULT_PATH=" + std::string(300, 'a');
    EXPECT_EQ(ParseConfiguration(line).config.default_path.size(), 255u - 13u);
}

}  // namespace
}  // namespace kelmo
