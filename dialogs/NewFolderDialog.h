#pragma once

#include "dialogs/NewFolderPrompt.h"

class ExtractDialog;

/// The new-folder prompt of the extraction-folder dialog: makes a folder under the one shown in
/// ExtractDialog's ExtractDirListBox and shows it there (see dialogs::NewFolderPrompt).
class NewFolderDialog : public dialogs::NewFolderPrompt {
    Q_OBJECT
public:
    explicit NewFolderDialog(ExtractDialog *host);
};
