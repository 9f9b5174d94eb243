/*
 * Builds the new-archive dialog's new-folder prompt over its Directory.
 */
#include "dialogs/NewFolderDialog2.h"

#include "dialogs/NewZIP_Dialog.h"

NewFolderDialog2::NewFolderDialog2(NewZIP_Dialog *host)
    : NewFolderPrompt(host, host ? host->Directory : nullptr, QStringLiteral("NewFolderDialog2")) {}
