#pragma once

/// @file
/// Module web_pg: opening documents and web pages through the shell.

#include <QString>

class QWidget;

namespace core {

/// Opens File (relative to Folder, which is also the working folder) with the shell's default
/// verb (platform::ShellExecuteA, normal window). Returns the shell's result: above 32 on
/// success, 32 or less on failure (nothing is shown). Guarded.
long ShellOpenFile(const QString &Folder, const QString &File, QWidget *OwnerWindow);

/// Opens a web address (or any document) with the shell's default verb, working folder "c:\".
/// Returns the shell's result (above 32 on success); nothing is shown on failure.
long OpenWebPage(const QString &Target, QWidget *OwnerWindow);

} // namespace core
