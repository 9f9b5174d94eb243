// The advisory lock shared by the registry, the profiles and the engine: a held lock makes a
// second holder wait or give up, in this process (another descriptor) and in another process;
// the lock goes when its owner is destroyed, unlocked or the holding process ends.

#include "platform/FileLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileLock;

Q_DECLARE_METATYPE(FileLock::Kind)

namespace {

// Child process: locks `path` as `kind`, says "locked", then holds the lock until a line comes
// on its input, or for `holdMs` when that is given and then writes <path>.released, and ends
// (which releases the lock).
int runHolder(const QString &path, int kind, int holdMs) {
    FileLock lock;
    if (!lock.open(path, FileLock::Kind(kind)) || lock.acquire() != FileLock::Result::Locked) {
        return 2;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    if (holdMs > 0) {
        ::usleep(useconds_t(holdMs) * 1000);
        QFile marker(path + QStringLiteral(".released"));
        if (!marker.open(QIODevice::WriteOnly)) {
            return 3;
        }
    } else {
        char line[16];
        (void)std::fgets(line, sizeof line, stdin);
    }
    return 0;
}

} // namespace

class TestFileLock : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    /// A path of each kind that open() accepts (the side file need not exist yet).
    QString pathOf(FileLock::Kind kind) {
        switch (kind) {
        case FileLock::Kind::File: {
            const QString p = m_dir.filePath(QStringLiteral("archive.zip"));
            QFile f(p);
            if (!f.exists() && f.open(QIODevice::WriteOnly)) {
                f.write("PK");
            }
            return p;
        }
        case FileLock::Kind::Folder:
            QDir().mkpath(m_dir.filePath(QStringLiteral("folder")));
            return m_dir.filePath(QStringLiteral("folder"));
        case FileLock::Kind::SideFile:
            return m_dir.filePath(QStringLiteral("hive.reg.lock"));
        }
        return {};
    }

    /// Starts a holder of `path` and waits until it holds the lock.
    bool startHolder(QProcess &child, const QString &path, FileLock::Kind kind, int holdMs = 0) {
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--hold"), path, QString::number(int(kind)), QString::number(holdMs)});
        if (!child.waitForStarted(10000)) {
            return false;
        }
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(10000)) {
                return false;
            }
        }
        return child.readLine() == "locked\n";
    }

    static void kinds() {
        QTest::addColumn<FileLock::Kind>("kind");
        QTest::newRow("file") << FileLock::Kind::File;
        QTest::newRow("folder") << FileLock::Kind::Folder;
        QTest::newRow("side file") << FileLock::Kind::SideFile;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void secondDescriptorWaitsAndGivesUp_data() { kinds(); }
    void secondDescriptorWaitsAndGivesUp() {
        QFETCH(FileLock::Kind, kind);
        const QString path = pathOf(kind);
        FileLock first;
        QVERIFY(first.open(path, kind));
        QCOMPARE(first.acquire(), FileLock::Result::Locked);

        // Another descriptor of this process: the lock is the open file's, not the process's.
        FileLock second;
        QVERIFY(second.open(path, kind));
        int asked = 0;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(second.acquire([&] { return ++asked < 3; }), FileLock::Result::GaveUp);
        QCOMPARE(asked, 3);
        QVERIFY2(clock.elapsed() >= 150, "waiting() is asked about every 100 ms");
        QVERIFY(!second.isOpen()); // giving up holds nothing

        // Released on destruction: the next one gets it at once, without waiting.
        first = FileLock();
        QVERIFY(second.open(path, kind));
        asked = 0;
        QCOMPARE(second.acquire([&] { return ++asked, false; }), FileLock::Result::Locked);
        QCOMPARE(asked, 0);
    }

    void unlockAndHandOver() {
        const QString path = pathOf(FileLock::Kind::File);
        FileLock lock;
        QVERIFY(lock.open(path, FileLock::Kind::File));
        QCOMPARE(lock.acquire(), FileLock::Result::Locked);
        // Moved and handed over, the lock stays with its descriptor.
        FileLock moved(std::move(lock));
        QVERIFY(!lock.isOpen());
        const int fd = moved.release();
        QVERIFY(fd >= 0 && !moved.isOpen());
        FileLock other;
        QVERIFY(other.open(path, FileLock::Kind::File));
        QCOMPARE(other.acquire([] { return false; }), FileLock::Result::GaveUp);
        // A descriptor taken over is released with its new owner.
        FileLock adopted(fd);
        QCOMPARE(adopted.fd(), fd);
        adopted.unlock();
        QVERIFY(other.open(path, FileLock::Kind::File));
        QCOMPARE(other.acquire([] { return false; }), FileLock::Result::Locked);
    }

    void openFailsOrCreates() {
        FileLock lock;
        QCOMPARE(lock.acquire(), FileLock::Result::NotOpened);
        QCOMPARE(lock.acquire([] { return true; }), FileLock::Result::NotOpened);
        const QString missing = m_dir.filePath(QStringLiteral("missing"));
        QVERIFY(!lock.open(missing, FileLock::Kind::File));
        QCOMPARE(errno, ENOENT);
        QVERIFY(!lock.open(missing, FileLock::Kind::Folder));
        QCOMPARE(errno, ENOENT);
        QVERIFY(!lock.open(pathOf(FileLock::Kind::File), FileLock::Kind::Folder));
        QCOMPARE(errno, ENOTDIR);
        // A file lock is the lock of a regular file: a folder is refused, and so is a named
        // pipe, without waiting for a writer (this one is held open here, so that even an open
        // that waits returns at once and the refusal is what is looked at).
        QVERIFY(!lock.open(pathOf(FileLock::Kind::Folder), FileLock::Kind::File));
        QCOMPARE(errno, EISDIR);
        const QString pipe = m_dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const int held = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(held >= 0);
        QVERIFY(!lock.open(pipe, FileLock::Kind::File));
        QCOMPARE(errno, EINVAL);
        ::close(held);
        QVERIFY(!QFile::exists(missing));
        // A side file is made when missing, readable by its owner only.
        const QString side = m_dir.filePath(QStringLiteral("new.reg.lock"));
        QVERIFY(lock.open(side, FileLock::Kind::SideFile));
        QCOMPARE(lock.acquire(), FileLock::Result::Locked);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(side).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777) & ~0600, 0);
        QCOMPARE(st.st_size, 0);
    }

    void otherProcessMakesItWait_data() { kinds(); }
    void otherProcessMakesItWait() {
        QFETCH(FileLock::Kind, kind);
        const QString path = pathOf(kind);
        QProcess holder;
        QVERIFY(startHolder(holder, path, kind));
        FileLock lock;
        QVERIFY(lock.open(path, kind));
        // While the other process holds it, waiting() is asked; once told to let go, the other
        // process ends and the lock comes free.
        int asked = 0;
        const auto result = lock.acquire([&] {
            if (++asked == 2) {
                holder.write("go\n");
                holder.waitForBytesWritten(10000);
            }
            return asked < 200;
        });
        QCOMPARE(result, FileLock::Result::Locked);
        QVERIFY(asked >= 2);
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
    }

    void blockingWaitsForOtherProcess() {
        const QString path = pathOf(FileLock::Kind::SideFile);
        const QString released = path + QStringLiteral(".released");
        QFile::remove(released);
        QProcess holder;
        QVERIFY(startHolder(holder, path, FileLock::Kind::SideFile, 500));
        FileLock lock;
        QVERIFY(lock.open(path, FileLock::Kind::SideFile));
        QCOMPARE(lock.acquire(), FileLock::Result::Locked);
        // The holder writes its marker before it lets go: the lock came only after that.
        QVERIFY2(QFile::exists(released), "acquire() returned while the other process held it");
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
    }
};

int main(int argc, char **argv) {
    if (argc == 5 && qstrcmp(argv[1], "--hold") == 0) {
        return runHolder(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                         QByteArray(argv[4]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestFileLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filelock.moc"
