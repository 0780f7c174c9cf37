// kelmo_tilp_judge: TiLP's libraries as a judge of kelmo, for the tests only (never linked into
// the program). It talks to a calculator on a serial device with libticalcs, and reads and
// writes calculator files with libtifiles, printing what they see in lines the tests compare:
//
//   kelmo_tilp_judge dir MODEL DEVICE             FOLDER\tNAME\tTYPE\tATTR\tSIZE per variable
//   kelmo_tilp_judge get MODEL DEVICE FOLDER NAME FILE   the variable into a file of the model
//   kelmo_tilp_judge send MODEL DEVICE FILE [archive]    the file's variables to the calculator
//   kelmo_tilp_judge read FILE                    MODEL, then FOLDER\tNAME\tTYPE\tATTR\tSIZE\tHEX
//   kelmo_tilp_judge write MODEL FILE FOLDER NAME TYPE ATTR HEX [FOLDER NAME TYPE ATTR HEX]...
//
// MODEL is ti92, ti92plus, v200, ti89 or ti89t. Exit status 0, or 1 with libticalcs' message.
// The libraries' headers are C's, and one of them says `restrict`.
#define restrict __restrict
#include <tilp2/ticables.h>
#include <tilp2/ticalcs.h>
#include <tilp2/tifiles.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An unknown word gives CALC_NONE, which main turns into exit status 2 before a device is opened.
CalcModel ModelNamed(std::string_view word) {
    if (word == "ti92") return CALC_TI92;
    if (word == "ti92plus") return CALC_TI92P;
    if (word == "v200") return CALC_V200;
    if (word == "ti89") return CALC_TI89;
    if (word == "ti89t") return CALC_TI89T;
    return CALC_NONE;
}

// The code may come from any of the three libraries. An error_get call returns nonzero for a code
// it does not know, so the next library is asked in turn. The result is 1, so callers can return
// it directly as the exit status.
int Fail(int code) {
    char* message = nullptr;
    if (ticalcs_error_get(code, &message) && ticables_error_get(code, &message)) {
        tifiles_error_get(code, &message);
    }
    std::fprintf(stderr, "tilp: error %d: %s\n", code, message ? message : "?");
    return 1;
}

std::string Hex(const uint8_t* data, uint32_t size) {
    std::string text;
    // Two digits and the closing zero.
    char byte[3];
    for (uint32_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02X", data[i]);
        text += byte;
    }
    return text;
}

// Reads two digits at a time and drops an odd one at the end: 0A1 gives the single byte 0Ah.
// Characters that are not hex digits raise no error.
std::vector<uint8_t> Bytes(std::string_view hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::strtoul(std::string(hex.substr(i, 2)).c_str(),
                                                          nullptr, 16)));
    }
    return bytes;
}

// Owns the cable and the calculator handle for the length of one command. A constructor cannot
// return a status, so the result of attaching is kept in error, which main checks before using
// calc.
struct Calculator {
    CableHandle* cable = nullptr;
    CalcHandle* calc = nullptr;
    int error = 0;

    Calculator(CalcModel model, const char* device) {
        cable = ticables_handle_new(CABLE_GRY, PORT_1);
        // Timeout and device are set before the attach, which opens the cable with them.
        ticables_options_set_timeout(cable, 30);
        ticables_cable_set_device(cable, device);
        calc = ticalcs_handle_new(model);
        error = ticalcs_cable_attach(calc, cable);
    }
    ~Calculator() {
        // Taken down in the reverse order: the calculator lets go of the cable before either
        // handle is deleted.
        ticalcs_cable_detach(calc);
        ticalcs_handle_del(calc);
        ticables_handle_del(cable);
    }
};

// The tree has two levels below its root, folders and then their entries. A folder node without
// data prints an empty folder name, so the line keeps its five columns.
void PrintTree(GNode* tree) {
    for (GNode* folder = g_node_first_child(tree); folder; folder = g_node_next_sibling(folder)) {
        const auto* f = static_cast<VarEntry*>(folder->data);
        for (GNode* n = g_node_first_child(folder); n; n = g_node_next_sibling(n)) {
            const auto* v = static_cast<VarEntry*>(n->data);
            std::printf("%s\t%s\t%02X\t%u\t%u\n", f ? f->name : "", v->name, v->type, v->attr,
                        v->size);
        }
    }
}

int Dir(Calculator& c) {
    GNode *vars = nullptr, *apps = nullptr;
    if (const int e = ticalcs_calc_get_dirlist(c.calc, &vars, &apps)) return Fail(e);
    // Variables and applications come as separate trees but are printed as one list in the same
    // form.
    PrintTree(vars);
    PrintTree(apps);
    ticalcs_dirlist_destroy(&vars);
    ticalcs_dirlist_destroy(&apps);
    return 0;
}

// Looks the variable up in the directory first, because the request needs more than the names
// given on the command line: the listed entry also supplies the type and size. A name that is not
// listed ends with status 1.
int Get(Calculator& c, CalcModel model, const char* folder, const char* name, const char* file) {
    VarRequest request{};
    std::snprintf(request.folder, sizeof request.folder, "%s", folder);
    std::snprintf(request.name, sizeof request.name, "%s", name);
    GNode *vars = nullptr, *apps = nullptr;
    if (const int e = ticalcs_calc_get_dirlist(c.calc, &vars, &apps)) return Fail(e);
    const VarEntry* listed = ticalcs_dirlist_ve_exist(vars, &request);
    if (!listed) return std::fprintf(stderr, "tilp: no %s\\%s\n", folder, name), 1;
    // The entry belongs to the vars tree, so it is copied before the tree is destroyed.
    request = *listed;
    ticalcs_dirlist_destroy(&vars);
    ticalcs_dirlist_destroy(&apps);
    FileContent* content = tifiles_content_create_regular(model);
    int e = ticalcs_calc_recv_var(c.calc, MODE_NORMAL, content, &request);
    // The file is written only after the variable has arrived; the content is deleted either way,
    // and e keeps the first error.
    if (!e) e = tifiles_file_write_regular(file, content, nullptr);
    tifiles_content_delete_regular(content);
    return e ? Fail(e) : 0;
}

int Send(Calculator& c, CalcModel model, const char* file, bool archive) {
    FileContent* content = tifiles_content_create_regular(model);
    int e = tifiles_file_read_regular(file, content);
    // A failed read skips both this loop and the sending. Without archive, the attributes stay as
    // the file gave them.
    for (unsigned i = 0; !e && archive && i < content->num_entries; ++i) {
        content->entries[i]->attr = ATTRB_ARCHIVED;
    }
    if (!e) e = ticalcs_calc_send_var(c.calc, MODE_NORMAL, content);
    tifiles_content_delete_regular(content);
    return e ? Fail(e) : 0;
}

int Read(const char* file) {
    // No model is given on the command line here; the one printed is taken from the content after
    // the read.
    FileContent* content = tifiles_content_create_regular(CALC_NONE);
    if (const int e = tifiles_file_read_regular(file, content)) return Fail(e);
    std::printf("%s\n", tifiles_model_to_string(content->model));
    for (unsigned i = 0; i < content->num_entries; ++i) {
        const VarEntry* v = content->entries[i];
        std::printf("%s\t%s\t%02X\t%u\t%u\t%s\n", v->folder, v->name, v->type, v->attr, v->size,
                    Hex(v->data, v->size).c_str());
    }
    tifiles_content_delete_regular(content);
    return 0;
}

// Takes the arguments after FILE in groups of five, one group per variable. An incomplete last
// group is left out: with 12 arguments the groups at 0 and 5 are written and the last two ignored.
int Write(CalcModel model, const char* file, int argc, char** argv) {
    FileContent* content = tifiles_content_create_regular(model);
    for (int i = 0; i + 4 < argc; i += 5) {
        const std::vector<uint8_t> data = Bytes(argv[i + 4]);
        VarEntry* v = tifiles_ve_create_alloc_data(static_cast<uint32_t>(data.size()));
        // The copy is bounded by the field, so a longer name is cut.
        std::snprintf(v->folder, sizeof v->folder, "%s", argv[i]);
        std::snprintf(v->name, sizeof v->name, "%s", argv[i + 1]);
        // The type is read as hex and the attribute as decimal, so 10 means 16 for the one and ten
        // for the other.
        v->type = static_cast<uint8_t>(std::strtoul(argv[i + 2], nullptr, 16));
        v->attr = static_cast<uint8_t>(std::strtoul(argv[i + 3], nullptr, 10));
        v->size = static_cast<uint32_t>(data.size());
        std::memcpy(v->data, data.data(), data.size());
        tifiles_content_add_entry(content, v);
    }
    const int e = tifiles_file_write_regular(file, content, nullptr);
    tifiles_content_delete_regular(content);
    return e ? Fail(e) : 0;
}

}  // namespace

// Status 2 stands for a wrong command line, 1 for an error from the libraries. The order of the
// checks matters: read has its file where the other commands have the model, so it must be handled
// before ModelNamed, and write is handled before the Calculator because it needs no device.
int main(int argc, char** argv) {
    ticables_library_init();
    tifiles_library_init();
    ticalcs_library_init();
    if (argc < 3) return 2;
    const std::string_view command = argv[1];
    if (command == "read") return Read(argv[2]);
    const CalcModel model = ModelNamed(argv[2]);
    if (model == CALC_NONE || argc < 4) return 2;
    if (command == "write") return Write(model, argv[3], argc - 4, argv + 4);
    Calculator c(model, argv[3]);
    if (c.error) return Fail(c.error);
    if (command == "dir") return Dir(c);
    // For get the count must match exactly; send takes one optional word, and anything but archive
    // there is ignored.
    if (command == "get" && argc == 7) return Get(c, model, argv[4], argv[5], argv[6]);
    if (command == "send" && argc >= 5) {
        return Send(c, model, argv[4], argc > 5 && std::string_view(argv[5]) == "archive");
    }
    return 2;
}
