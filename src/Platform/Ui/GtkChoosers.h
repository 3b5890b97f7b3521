// The file and folder choosers of the player with a display: GTK's file
// chooser dialogs behind the providers of GetOpenFileNameW /
// GetSaveFileNameW and SHBrowseForFolderA. GUI thread.
#pragma once

#include "Platform/System/FileChooser.h"
#include "Platform/System/FolderPicker.h"

namespace QvPlatform {

class GtkFilePicker final : public IFileChooser {
public:
    std::optional<std::string> ChooseFile(const FileQuestion& question) override;
};

class GtkFolderPicker final : public IFolderPicker {
public:
    std::optional<std::string> PickFolder(HWND owner, const std::string& title, const std::string& root,
                                          const std::string& start) override;
};

} // namespace QvPlatform
