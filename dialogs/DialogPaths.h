#pragma once

/// @file
/// Path helpers the archive dialogs share: a folder with its "\", and deleting one file. The
/// dialog base, placement, twips geometry and help topics are in form_runtime/DialogSupport.h.

#include <QString>

namespace dialogs {

/// The path with leading and trailing blanks removed and exactly one "\" at its end (none added
/// when it already ends in one, as a drive root does).
QString withBackslash(const QString &path);

/**
 * Deletes the one file at path (VB's Kill on a name without wildcards, with its run-time errors:
 * 53 missing, 75 read-only, 70 refused ...). Where the host folder holds several files whose
 * names differ only in letter case, only the one spelt exactly as path (or, when none is, the
 * one the path resolves to) is deleted, never its case-variants.
 */
void deleteFile(const QString &path);

} // namespace dialogs
