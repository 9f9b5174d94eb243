#pragma once

/// @file
/// Module APIFolderBrowse: the folder picker.

#include <QString>

class QWidget;

namespace core {

/**
 * Lets the user choose a folder (Qt's folder picker, modal over OwnerWindow, titled Prompt,
 * opening in the current folder). Returns the folder as a Windows path ending in "\" (a drive
 * root as "C:\"), or "" when the user cancelled or the folder has no Windows path. Unguarded.
 * Tests answer it with a FileDialogHook.
 */
QString PickFolder(QWidget *OwnerWindow, const QString &Prompt);

} // namespace core
