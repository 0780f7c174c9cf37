// A second opinion on the calculator files kelmo writes: TiLP's libtifiles reads the file and
// prints what it found, one line per entry (folder, name, type in hex, size, tab-separated),
// after a first line "entries N". Exit 0 when it read the file, 1 with its error otherwise.
#include <tifiles.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kelmo_tifiles_judge FILE\n", stderr);
        return 2;
    }
    tifiles_library_init();
    const CalcModel model = tifiles_file_get_model(argv[1]);
    FileContent* content = tifiles_content_create_regular(model);
    const int error = tifiles_file_read_regular(argv[1], content);
    if (error != 0) {
        char* message = nullptr;
        tifiles_error_get(error, &message);
        std::fprintf(stderr, "libtifiles: %s\n", message ? message : "error");
        return 1;
    }
    std::printf("entries %u\n", content->num_entries);
    for (unsigned i = 0; i < content->num_entries; ++i) {
        const VarEntry* e = content->entries[i];
        std::printf("%s\t%s\t%02X\t%u\n", e->folder, e->name, e->type, e->size);
    }
    tifiles_content_delete_regular(content);
    return 0;
}
