#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qm {

struct FileDialogRequest {
    std::string filter;            // "Label|pattern|Label|pattern" pairs
    std::string defaultExtension;  // added when a typed name has none, without the dot
    std::string initialDir;
    std::string fileName;          // proposed name
};

struct SaveDialogAnswer {
    std::string path;
    std::size_t filterIndex = 0;  // which entry of the request's filter was selected
};

// The open and save dialogs; nullopt when the user cancels.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::string> openPicture(const FileDialogRequest& request) = 0;
    virtual std::optional<SaveDialogAnswer> savePicture(const FileDialogRequest& request) = 0;
};

}  // namespace qm
