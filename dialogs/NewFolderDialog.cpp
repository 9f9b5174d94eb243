/*
 * Builds the extraction dialog's new-folder prompt over its ExtractDirListBox.
 */
#include "dialogs/NewFolderDialog.h"

#include "dialogs/ExtractDialog.h"

NewFolderDialog::NewFolderDialog(ExtractDialog *host)
    : NewFolderPrompt(host, host ? host->ExtractDirListBox : nullptr,
                      QStringLiteral("NewFolderDialog")) {}
