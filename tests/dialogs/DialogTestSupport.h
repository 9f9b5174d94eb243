#pragma once

// Fixture of the archive dialogs' tests: a stand-in main window with SSFrame1 and the engine,
// fresh folders on drive C: of the test's prefix, and helpers that drive a modal dialog with
// clicks.

#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"
#include "support/ModalTest.h"
#include "zip_engine/ZipEngine.h"

#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace dialogtest {

/// The main window as the dialogs see it: SSFrame1 at its designed place (990, 60 twips in the
/// client area) and the engine, both registered in ZipDeclare; while it lives no message box
/// is shown.
struct MainWindowStub {
    /// Any message box a test did not script fails the test instead of waiting for a user.
    form_runtime::MsgBoxHook unexpectedBoxes;
    QMainWindow window;
    QGroupBox *SSFrame1 = nullptr;
    ZipEngine engine;

    MainWindowStub() {
        auto *client = new QWidget(&window);
        window.setCentralWidget(client);
        SSFrame1 = new QGroupBox(client);
        SSFrame1->setObjectName(QStringLiteral("SSFrame1"));
        window.setGeometry(120, 90, 508, 389);
        window.show();
        SSFrame1->setGeometry(66, 4, 400, 327); // 990, 60, 6000, 4905 twips
        window.setWindowTitle(QStringLiteral("Brannoway"));
        core::ZipDeclare.Mainform = &window;
        form_runtime::setDefaultMainWindow(&window);
        core::ZipDeclare.MainXz = &engine;
    }
};

/// Resets the program-wide variables and makes a fresh main window (call from init()).
inline std::unique_ptr<MainWindowStub> freshProgram() {
    core::ZipDeclare = {};
    core::InstallErrorReporter();
    platform::ChDrive(QStringLiteral("C"));
    platform::ChDir(QStringLiteral("C:\\"));
    return std::make_unique<MainWindowStub>();
}

/// Writes a small file at a Windows path, named by the host's bytes of it as the program names
/// files (a byte stand-in is that byte).
inline void writeFile(const QString &winPath, const QByteArray &content = "data") {
    QFile file;
    QVERIFY2(platform::openHostFile(file, platform::toHostPath(winPath), QIODevice::WriteOnly),
             qPrintable(winPath));
    file.write(content);
}

/// The content of the file at a Windows path (named as writeFile names it); "<missing>" when
/// it cannot be read.
inline QByteArray readFile(const QString &winPath) {
    QFile file;
    QString host;
    if (!platform::silently([&] { host = platform::toHostPath(winPath); }) ||
        !platform::openHostFile(file, host, QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

/// A new, empty folder C:\<stem><n> (n counts up over the test run).
inline QString freshFolder(const QString &stem = QStringLiteral("CASE")) {
    static int counter = 0;
    const QString folder = QStringLiteral("C:\\%1%2").arg(stem).arg(++counter);
    platform::MkDir(folder);
    return folder;
}

/// The files of a folder (not folders, hidden ones included), as the platform lists them.
inline QStringList filesIn(const QString &folder) {
    return platform::listFolder(folder, QStringLiteral("*.*"), platform::vbHidden);
}

/**
 * Runs dialog.exec() and, once it is up, code (with the dialog visible and modal). Fails when
 * the dialog never came up or is still open after code (unless it is to stay open, in which
 * case code must close it itself).
 */
template <class Dialog, class Code> void runModal(Dialog &dialog, Code code) {
    test_support::ModalDriver driver([&](QWidget *modal) {
        QCOMPARE(modal, static_cast<QWidget *>(&dialog));
        code();
    });
    dialog.exec();
    QVERIFY(driver.ran());
    QVERIFY(!dialog.isVisible());
}

inline QPoint itemCentre(QListWidget *list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

/// A left click on the entry named name of a list (fails when it is not listed).
inline void clickItem(QListWidget *list, const QString &name) {
    const auto found = list->findItems(name, Qt::MatchFixedString);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemCentre(list, list->row(found[0])));
}

/// A double-click on the entry named name, sent through the window system as a real one is
/// (press, release, press with double-click, release).
inline void doubleClickItem(QListWidget *list, const QString &name) {
    const auto found = list->findItems(name, Qt::MatchFixedString);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    QWidget *window = list->window();
    const QPoint at = list->viewport()->mapTo(window, itemCentre(list, list->row(found[0])));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

/// The texts of a list's entries, in list order.
inline QStringList itemTexts(const QListWidget *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

} // namespace dialogtest
