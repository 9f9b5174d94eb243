#pragma once

// Shared set-up of the archive window tests: a fresh window on the offscreen platform, the
// program-wide state reset, archives written by Python's zipfile as an independent peer.

#include "archive_window/Mainform.h"
#include "archive_window/TextHelpers.h"
#include "core/OLEDragandDrop.h"
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"
#include "form_runtime/Menus.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace window_test {

/// Resets the program-wide variables and makes a window whose program end is only recorded.
struct Fixture {
    std::unique_ptr<Mainform> window;
    QList<int> endCodes;
    QTemporaryDir temp;

    Fixture() {
        core::ZipDeclare = {};
        core::Win32ini = {};
        core::OLEDragandDrop = {};
        Mainform::programEnder() = [this](int code) { endCodes.append(code); };
        window = std::make_unique<Mainform>();
        window->CommandLine.clear();
    }
    ~Fixture() {
        window.reset();
        Mainform::programEnder() = [](int) {};
    }
    Mainform &w() { return *window; }
    /// Windows path of a file in the temporary folder.
    QString winPath(const QString &name) const {
        return platform::toWindowsPath(temp.filePath(name));
    }
    QAction *menu(const char *name, int index) { return w().Menu(QLatin1String(name), index); }
};

/// Writes a ZIP archive with Python's zipfile. Each entry is "name" (a folder when it ends in
/// "/") or "name=size" (that many bytes of compressible text; default 100).
inline bool makeZip(const QString &hostPath, const QStringList &entries) {
    QString script =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    for spec in sys.argv[2:]:\n"
                       "        name, _, size = spec.partition('=')\n"
                       "        if name.endswith('/'):\n"
                       "            z.writestr(name, b'')\n"
                       "        else:\n"
                       "            n = int(size) if size else 100\n"
                       "            z.writestr(name, (b'abcdefgh' * (n // 8 + 1))[:n])\n");
    QStringList args{QStringLiteral("-c"), script, hostPath};
    args += entries;
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

/// Feeds rows straight through the window's Listing handler (no engine), as a listing of an
/// open archive would.
inline void feedRows(Mainform &w, const QList<std::tuple<QString, qint64, qint64, int>> &rows) {
    core::ZipDeclare.ListingTotal = int(rows.size());
    for (const auto &[name, size, packed, ratio] : rows) {
        w.MainXz_Listing(name, size, packed, ratio);
    }
    w.ListView1Items->flush();
}

/// The texts of one column, top to bottom.
inline QStringList column(Mainform &w, int c) {
    QStringList out;
    for (int r = 0; r < w.ListView1Items->rowCount(); ++r) {
        out << w.ListView1Items->text(r, c);
    }
    return out;
}

} // namespace window_test
