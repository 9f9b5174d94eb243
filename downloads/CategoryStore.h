#pragma once

/// @file
/// Module CategoryStore: under which category each downloaded file is filed, for the current
/// user, shared by Brannoway (its download browser and categorize dialog) and Kestrova (which
/// files a fresh download).
///
/// The store is the section "Categorys" of the application "Brannoway" in the per-user
/// settings store (platform/SettingsStore.h), which both programs may write at once without
/// losing a value. It holds:
/// - one value per categorized file: named by the file's bare name, exactly as the file is named
///   in its download folder; its data is the category, stored trimmed;
/// - the value "Default" = "None", which every reader writes just before reading, so the
///   section is never empty when read.
/// Value names compare without regard to case: writing "A.ZIP" after "a.zip" replaces that
/// value, and removing by a name that differs only in case removes it. A category exists only
/// while a value carries it.
///
/// The rules both programs follow (they agree through nothing else):
/// - categories match when equal after trimming and upper-casing (SameCategory); a row belongs
///   to a file when the names are equal as the store compares value names, without regard to
///   case and never trimmed (RowBelongsTo: " a.zip" is another file than "a.zip"); the first
///   matching row in store order wins;
/// - a category whose text, upper-cased and not trimmed, is "NONE" is never listed
///   (IsHiddenCategory; this keeps "Default" out, while " None" is listed);
/// - an empty text (after trimming) and "<None>" (after trimming, exact case) mean "no
///   category": writers remove the file's value instead of storing them (MeansNoCategory);
/// - the store is read again before every listing; a list is a snapshot.
///
/// Failures: a store operation that fails raises RuntimeError 5 (invalid procedure call); the
/// procedures below that say "guarded" go on with their next step after reporting it. A store
/// whose file fails (platform::SettingsStoreFailure) is reported by a message that names the file
/// and says what is wrong with it (StoreFailureText), once per procedure however many of its
/// steps fail; the file is left as it is. Any other failure goes to the error reporter
/// (ReportError). Removing a value that is not there is not a failure.
///
/// Everything runs on the user-interface thread.

#include "platform/SettingsStore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace downloads {

/// The application and section of the store.
inline constexpr char16_t CategoryApplication[] = u"Brannoway";
inline constexpr char16_t CategorySection[] = u"Categorys";

/// One value of the store: column 0 (the file name) and column 1 (the category), both exactly
/// as stored.
struct CategoryRow {
    QString FileName;
    QString Category;

    bool operator==(const CategoryRow &) const = default;
};
using CategoryRows = QList<CategoryRow>;

/// The rows of the store as last read, in the store's order (each program has its own). Every
/// refill (LoadCategoryItems) replaces it; the rename step, the category filter and the
/// categorize dialog read it afterwards without reading the store again.
inline CategoryRows CategoryTable;

// ---- The store's three operations (they raise on failure) -----------------------------------

/// Creates the value name or replaces its data (a value whose name differs only in case is
/// replaced and keeps its spelling).
void WriteCategoryValue(const QString &name, const QString &data);
/// Every value of the section in the store's order; empty when it has none.
CategoryRows ReadCategoryValues();
/// Removes the value name (or the one whose name differs from it only in case). A value that
/// is not there, because it never was or because another program removed it meanwhile, is no
/// failure: afterwards the store has no such value either way.
void RemoveCategoryValue(const QString &name);

/// The message for a store whose file fails, naming the file:
/// - damaged: "The settings store <file> is damaged: it is not a registry file (REGEDIT4). The
///   categories of the downloaded files cannot be read or changed until it is repaired or
///   removed; the file was left as it is.";
/// - read-only: "The category could not be saved: the settings store <file> is read-only.";
/// - not written: "The category could not be saved: the settings store <file> could not be
///   written.";
/// - not read: "The categories could not be read: the settings store <file> cannot be read.".
QString StoreFailureText(platform::SettingsStoreFailure::Kind kind, const QString &file);

// ---- Matching rules ---------------------------------------------------------------------

/// Both texts equal after trimming and upper-casing.
bool SameCategory(const QString &a, const QString &b);
/// The row's file name and fileName are one value name of the store: equal without regard to
/// case, blanks and all.
bool RowBelongsTo(const CategoryRow &row, const QString &fileName);
/// The category is never listed: upper-cased (not trimmed) it is "NONE".
bool IsHiddenCategory(const QString &category);
/// The text means "no category": empty after trimming, or "<None>" after trimming.
bool MeansNoCategory(const QString &text);
/// Index in CategoryTable of the first row that belongs to fileName; -1 when none does.
int FirstRowOf(const QString &fileName);

// ---- What the windows do with it (guarded) ------------------------------------------------

/**
 * The refill of a category list (LoadCategoryInformation): writes "Default" = "None", reads
 * every value into CategoryTable (empty when the read fails) and returns the list's items:
 * leading (the browser's "All Files"), then each row's category, as stored, unless an item
 * already taken equals it (SameCategory) or it is hidden (IsHiddenCategory). The first form
 * met wins: Games and "GAMES " give one item, the one that comes first. The caller clears its
 * list box (or boxes) and adds the items. Guarded.
 */
QStringList LoadCategoryItems(const QStringList &leading = {});

/**
 * Files fileName (a bare name) under text: trimmed, it is written as the value's data; when it
 * means no category, the file's value is removed instead, if CategoryTable has a row of the
 * file (nothing happens otherwise). Guarded.
 */
void FileUnderCategory(const QString &fileName, const QString &text);

/**
 * Carries a category along when a file is renamed: for every row of CategoryTable that belongs
 * to oldName, the value under the row's stored name is removed and the row's category, as
 * stored, written under newName. Guarded, step by step.
 */
void CarryCategory(const QString &oldName, const QString &newName);

/// Drops the category of a deleted file: removes the value fileName (none there: nothing
/// happens). Guarded.
void DropCategory(const QString &fileName);

} // namespace downloads
