// Kestrova's desktop entry (the browser registration) on a machine whose MIME database knows no
// type for ZIP archives and Windows programs: here no database at all, as on a system without
// shared-mime-info. The entry still lists the download types and the names servers give
// Windows programs, holds no empty item, and is valid for desktop-file-validate. HOME and the
// XDG folders point into a folder of the test's own.

#include "core/ProgramFolder.h"
#include "downloads/BrannowayReg.h"
#include "downloads/DesktopIntegration.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QTemporaryDir *home = nullptr;

// Before the application starts, so that the MIME database is looked for only there.
void sandbox() {
    home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/entry-home-XXXXXX"));
    const QByteArray root = home->path().toUtf8();
    QDir().mkpath(home->filePath(QStringLiteral("system-data")));
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_DATA_DIRS", root + "/system-data");
}

} // namespace

class TestDownloadEntry : public QObject {
    Q_OBJECT
private slots:
    void entryWithoutTheDatabasesTypes() {
        const QMimeDatabase database;
        for (const char *sample : {"download.zip", "download.exe"}) {
            const QMimeType type =
                database.mimeTypeForFile(QLatin1String(sample), QMimeDatabase::MatchExtension);
            QVERIFY2(!type.isValid() || type.isDefault(), sample); // else this proves nothing
        }
        core::declareOwnPrograms();
        QString failure;
        QVERIFY2(downloads::registerDownloadHandler(QStringLiteral("C:\\BRANWY\\"), &failure),
                 qPrintable(failure));

        const QString path =
            home->filePath(QStringLiteral(".local/share/applications/kestrova.desktop"));
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"),
                       {QStringLiteral("--no-hints"), path});
        QVERIFY(validate.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(validate.readAll()).trimmed();
        QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), qPrintable(said));

        QFile entry(path);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QString mimeLine;
        for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
            if (line.startsWith(QLatin1String("MimeType="))) {
                mimeLine = line.mid(9);
            }
        }
        QVERIFY(mimeLine.endsWith(u';'));
        const QStringList items = mimeLine.chopped(1).split(u';');
        QVERIFY2(!items.contains(QString()), qPrintable(mimeLine));
        const QStringList expected =
            downloads::DownloadMimeTypes() +
            QStringList{QStringLiteral("application/x-msdos-program"),
                        QStringLiteral("application/vnd.microsoft.portable-executable")};
        QCOMPARE(items, expected);
    }
};

int main(int argc, char **argv) {
    sandbox();
    QApplication app(argc, argv);
    TestDownloadEntry test;
    const int result = QTest::qExec(&test, argc, argv);
    delete home;
    return result;
}

#include "tst_downloadentry.moc"
