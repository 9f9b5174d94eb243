/*
 * Keeps the category of each downloaded file in one section of the per-user settings store and
 * applies the shared matching rules. Three raw operations (write, read all, remove) raise on
 * failure. The window-level procedures run each raw operation through a fresh StoreSteps, so one
 * procedure call shows at most one store-file message. LoadCategoryItems refills CategoryTable,
 * and FileUnderCategory and CarryCategory decide from that snapshot without reading the store
 * again.
 */
#include "downloads/CategoryStore.h"

#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace downloads {

namespace {

// Built once, at static initialization, from the header's constants.
const QString Application = QString::fromUtf16(CategoryApplication);
const QString Section = QString::fromUtf16(CategorySection);

// The comparison key of a category: " games " and "GAMES" both give "GAMES".
QString key(const QString &text) {
    return text.trimmed().toUpper();
}

// One value name of the store (its names compare so).
bool sameValueName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// Runs the guarded steps of one procedure: a store whose file fails is reported once, by its
/// own message; every other failure goes to the error reporter.
class StoreSteps {
public:
    // Each step runs in its own guarded call, so a failing step ends only itself and the procedure
    // goes on with its next step. Only a store-file failure is caught here; any other exception
    // leaves the lambda and is handled by the outer guarded call.
    void run(const std::function<void()> &step) {
        platform::guarded([&] {
            try {
                step();
            } catch (const platform::SettingsStoreFailure &failure) {
                if (!m_reported) {
                    // Set before the box is shown, so later failures in the same procedure stay
                    // silent even if showing this box fails.
                    m_reported = true;
                    platform::guarded([&] {
                        form_runtime::MsgBox(StoreFailureText(failure.kind(), failure.storeFile()),
                                             vb::vbOKOnly | vb::vbExclamation);
                    });
                }
            }
        });
    }

private:
    // Each procedure makes its own StoreSteps, so the message is shown once per procedure call,
    // not once per program.
    bool m_reported = false;
};

bool storeHolds(const QString &name) {
    const auto values = platform::GetAllSettings(Application, Section);
    return std::any_of(values.begin(), values.end(),
                       [&](const auto &value) { return sameValueName(value.first, name); });
}

} // namespace

void WriteCategoryValue(const QString &name, const QString &data) {
    platform::SaveSetting(Application, Section, name, data);
}

CategoryRows ReadCategoryValues() {
    CategoryRows rows;
    for (const auto &[name, data] : platform::GetAllSettings(Application, Section)) {
        rows.append({name, data});
    }
    return rows;
}

void RemoveCategoryValue(const QString &name) {
    try {
        platform::DeleteSetting(Application, Section, name);
    } catch (const platform::RuntimeError &) {
        // The store raises the same error for a missing value as for a damaged hive; only the
        // first leaves the store as the caller wants it.
        bool missing = false;
        // If this check fails as well, missing stays false and the original error is raised again,
        // so an unreadable store is never taken as already cleared.
        platform::silently([&] { missing = !storeHolds(name); });
        if (!missing) {
            throw;
        }
    }
}

QString StoreFailureText(platform::SettingsStoreFailure::Kind kind, const QString &file) {
    using Kind = platform::SettingsStoreFailure::Kind;
    // Kind::Unreadable breaks out to the final return, which also covers any value the switch does
    // not name.
    switch (kind) {
    case Kind::Damaged:
        return QStringLiteral("The settings store %1 is damaged: it is not a registry file "
                              "(REGEDIT4). The categories of the downloaded files cannot be read "
                              "or changed until it is repaired or removed; the file was left as "
                              "it is.")
            .arg(file);
    case Kind::ReadOnly:
        return QStringLiteral("The category could not be saved: the settings store %1 is "
                              "read-only.")
            .arg(file);
    case Kind::Unwritable:
        return QStringLiteral("The category could not be saved: the settings store %1 could not "
                              "be written.")
            .arg(file);
    case Kind::Unreadable:
        break;
    }
    return QStringLiteral("The categories could not be read: the settings store %1 cannot be "
                          "read.")
        .arg(file);
}

bool SameCategory(const QString &a, const QString &b) {
    return key(a) == key(b);
}

bool RowBelongsTo(const CategoryRow &row, const QString &fileName) {
    return sameValueName(row.FileName, fileName);
}

bool IsHiddenCategory(const QString &category) {
    // Not trimmed: "none" and "NONE" are hidden, " None" is not; this keeps the data of "Default"
    // out of every list.
    return category.toUpper() == QLatin1String("NONE");
}

bool MeansNoCategory(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("<None>");
}

int FirstRowOf(const QString &fileName) {
    // Scans in store order, so of rows that differ only in case the first one wins.
    for (int i = 0; i < CategoryTable.size(); ++i) {
        if (RowBelongsTo(CategoryTable[i], fileName)) {
            return i;
        }
    }
    return -1;
}

QStringList LoadCategoryItems(const QStringList &leading) {
    StoreSteps steps;
    // Written before the read so that the section is never empty; its data "None" is hidden below.
    steps.run([] { WriteCategoryValue(QStringLiteral("Default"), QStringLiteral("None")); });
    // Cleared before the read, so a failed read leaves the table empty instead of holding the
    // previous snapshot.
    CategoryTable.clear();
    steps.run([] { CategoryTable = ReadCategoryValues(); });
    QStringList items = leading;
    QSet<QString> listed; // the items' keys, so that a large store is listed in one pass
    for (const QString &item : leading) {
        listed.insert(key(item));
    }
    for (const CategoryRow &row : std::as_const(CategoryTable)) {
        // Rows "Games", "GAMES " and "None" give the single item "Games": "GAMES " has the same
        // key and "None" is hidden.
        if (!IsHiddenCategory(row.Category) && !listed.contains(key(row.Category))) {
            listed.insert(key(row.Category));
            items.append(row.Category);
        }
    }
    return items;
}

void FileUnderCategory(const QString &fileName, const QString &text) {
    StoreSteps steps;
    if (MeansNoCategory(text)) {
        // Decided from the snapshot, so a value another program wrote since the last refill is not
        // removed.
        if (FirstRowOf(fileName) >= 0) {
            steps.run([&] { RemoveCategoryValue(fileName); });
        }
        return;
    }
    // Stored trimmed: "  Games " becomes "Games".
    steps.run([&] { WriteCategoryValue(fileName, text.trimmed()); });
}

void CarryCategory(const QString &oldName, const QString &newName) {
    StoreSteps steps;
    for (const CategoryRow &row : std::as_const(CategoryTable)) {
        if (RowBelongsTo(row, oldName)) {
            // The two steps are guarded separately, so a failed removal still writes under
            // newName. Neither touches CategoryTable, so the row stays valid. With several rows of
            // oldName, the last row's category ends up under newName.
            steps.run([&] { RemoveCategoryValue(row.FileName); });
            steps.run([&] { WriteCategoryValue(newName, row.Category); });
        }
    }
}

void DropCategory(const QString &fileName) {
    StoreSteps steps;
    steps.run([&] { RemoveCategoryValue(fileName); });
}

} // namespace downloads
