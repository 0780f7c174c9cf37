// The file browser: the one modal dialog through which a file on disk is chosen, with the folder
// and file management around it (change folder, mask, new folder, rename, delete).
#pragma once

#include <cstdint>
#include <string>

namespace kelmo {

struct UiContext;

enum class BrowseMode : uint8_t { kLoadArchive = 1, kSaveArchive = 2, kSaveBitmap = 3 };

// code 0 is Exit (name "" then). Load: 1 Load, 2 Merge, 8 Load Txt. Save: 1 Group,
// 2 Separate, 3 Backup. Bitmap: 1 Save. The name is relative to the disk's current directory,
// which the dialog leaves wherever the user went.
struct BrowseResult {
    uint8_t code = 0;
    std::string name;
};

// What outlives one opening of the dialog: it reopens in the same folder, with the same mask,
// at the same scroll position.
struct BrowserState {
    std::string current_path;  // CurrentPath: the absolute path of the disk's current directory
    std::string file_mask = "*.92?";  // FileMask
    bool mask_follows_model = true;   // until DEFAULT_MASK or the Mask button sets one
    uint16_t saved_first_visible = 1;  // SavedFirstVisible
    bool scroll_repeat_armed = true;   // ScrollRepeatArmed: the next scroll step waits longer
};

BrowseResult BrowseFiles(UiContext& ui, BrowserState& state, BrowseMode mode);

}  // namespace kelmo
