// The program on its main screen with an archive built by the test, files in its own folder,
// and the heap totals checked at the end: the ground of the loading and saving tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/panel.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "tests/rig/rig.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace kelmo::test {

using Data = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// Four leading bytes, then bytes that differ from variable to variable.
inline Data VarData(const std::string& name, size_t size = 6) {
    Data data(4 + size);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(name[0]) * 13);
    }
    return data;
}

class ArchiveFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        p.config.joke_range = 0;
        PrepareLists(p);
        DrawMainScreen(p);
        p.browser.current_path = p.host.disk.CurrentDirectory();
    }
    void TearDown() override {
        FreeListRecords(p.archive);
        FreeListRecords(p.calc);
        EXPECT_EQ(p.devices.heap.malloc_total, p.devices.heap.mfree_total) << "heap totals";
    }

    // The variables go into the folder, made when missing, which is left current.
    void Add(const char* folder, std::vector<const char*> names, uint8_t type = 0x0C) {
        ASSERT_TRUE(EnterFolder(p.devices.heap, p.archive, MakeVarName(folder)));
        for (const char* name : names) {
            VarEntry e;
            e.name = MakeVarName(name);
            e.folder = MakeVarName(folder);
            e.type = type;
            const Data data = VarData(name);
            e.size = static_cast<int32_t>(data.size()) - 4;
            e.data = CountedBlock(p.devices.heap, data);
            ASSERT_TRUE(InsertVariable(p.devices.heap, p.archive, std::move(e)));
        }
        p.flags.archive_saved = false;
    }
    int FolderIndex(const char* name) const {
        for (int slot = 1; slot <= FolderCount(p.archive); ++slot) {
            if (EntryAt(p.archive, 0, slot)->name == MakeVarName(name)) return slot;
        }
        return 0;
    }
    // Shows the table (a folder's name, or "" for the list of folders) and marks the entries.
    void Show(const char* folder, std::vector<const char*> marked) {
        p.archive.folder = static_cast<uint8_t>(*folder ? FolderIndex(folder) : 0);
        for (int slot = 1; slot <= SlotCount(p.archive, p.archive.folder); ++slot) {
            VarEntry* e = EntryAt(p.archive, p.archive.folder, slot);
            for (const char* name : marked) e->selected |= e->name == MakeVarName(name);
        }
        DrawPanel(p, p.archive, PanelPart::WithStatus);
    }
    VarEntry* Entry(const char* folder, const char* name) const {
        const int f = FolderIndex(folder);
        for (int slot = 2; f != 0 && slot <= SlotCount(p.archive, f); ++slot) {
            if (EntryAt(p.archive, f, slot)->name == MakeVarName(name)) {
                return EntryAt(p.archive, f, slot);
            }
        }
        return nullptr;
    }
    Data DataOf(const char* folder, const char* name) const {
        const VarEntry* e = Entry(folder, name);
        return e ? Data(e->data.bytes().begin(), e->data.bytes().end()) : Data{0xEE};
    }
    Names TableNames(int table) const {
        Names names;
        for (int slot = 1; slot <= SlotCount(p.archive, table); ++slot) {
            names.push_back(TrimRight(NameText(EntryAt(p.archive, table, slot)->name)));
        }
        return names;
    }
    // "folder\name" of every variable, folder by folder.
    Names AllVariables() const {
        Names names;
        for (int f = 1; f <= FolderCount(p.archive); ++f) {
            for (int slot = 2; slot <= SlotCount(p.archive, f); ++slot) {
                names.push_back(TrimRight(NameText(EntryAt(p.archive, 0, f)->name)) + "\\" +
                                TrimRight(NameText(EntryAt(p.archive, f, slot)->name)));
            }
        }
        return names;
    }
    void WriteTestFile(const std::string& name, const Data& bytes) {
        ASSERT_TRUE(p.host.disk.WriteFile(name, bytes, Replace::Allowed)) << name;
    }
    Data FileBytes(const std::string& name) const {
        return p.host.disk.ReadFile(name).value_or(Data{});
    }
    // The status line's text, which starts in its second column.
    std::string Status() const { return TrimRight(RowText(p.host.text, kStatusRow)).substr(1); }
    std::string Screen() const { return ScreenText(p.host.text); }
    bool OnScreen(const std::string& text) const { return Screen().find(text) != std::string::npos; }

    // A key after a pause: the answer to a question or the end of a message's wait.
    void Answer(std::string_view keys) { script.Wait(100).Keys(keys); }
    // The key that ends a summary's wait, and the pointer moved after it: the command's last
    // look at the mouse buttons then finds something new and does not wait for more.
    void Dismiss() { script.Wait(100).Keys(" ").Wait(10).MoveTo(1, 1); }
    void Typed(const std::string& typed) { script.Wait(100).Keys(typed).Key(kEnter); }

    // Runs `command` until it waits for input the script does not give; false when it ended.
    template <class Command>
    bool Waits(Command command) {
        try {
            command();
        } catch (const ScriptExhausted&) {
            return true;
        }
        return false;
    }

    // The browser's list rows: its entry n (1 is "..") is on row 4 + n.
    void ClickBrowserEntry(int n) { script.Wait(100).Click(23, 4 + n); }

    TestProgram script;
    Program& p = script.program;
};

}  // namespace kelmo::test
