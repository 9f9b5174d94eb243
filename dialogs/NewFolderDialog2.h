#pragma once

#include "dialogs/NewFolderPrompt.h"

class NewZIP_Dialog;

/// The new-folder prompt of the new-archive dialog: makes a folder under the one shown in
/// NewZIP_Dialog's Directory and shows it there, which points File1 at it (see
/// dialogs::NewFolderPrompt).
class NewFolderDialog2 : public dialogs::NewFolderPrompt {
    Q_OBJECT
public:
    explicit NewFolderDialog2(NewZIP_Dialog *host);
};
