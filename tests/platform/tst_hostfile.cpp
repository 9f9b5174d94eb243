// Host files through POSIX calls: the buffered file's patching and copying, the byte copier on
// files and pipes, and the folder reader.

#include "platform/FolderReader.h"
#include "platform/HostFile.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace {

// Each byte depends on its position, and the i / 251 term keeps the sequence from repeating with
// the 256-byte period of i * 7 alone, so a range taken from a wrong offset or patched at a wrong
// place does not compare equal.
QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

// Returns a marker text instead of the bytes when the file can't be opened or the read comes up
// short, so a failing QCOMPARE shows which step failed.
QByteArray readAll(const QString &path) {
    HostFile file;
    if (!file.openRead(path)) {
        return "(not readable)";
    }
    QByteArray bytes(file.size(), Qt::Uninitialized);
    return file.readAt(0, bytes.data(), bytes.size()) ? bytes : QByteArray("(short)");
}

// QVERIFY in a helper only returns from the helper, so a failure here is recorded but the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &bytes) {
    HostFile file;
    QVERIFY(file.create(path));
    QVERIFY(file.write(bytes));
    QVERIFY(file.close());
}

} // namespace

class TestHostFile : public QObject {
    Q_OBJECT

private slots:
    void createNewRefusesAnExistingFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("there.bin");
        writeFile(path, "kept");
        HostFile file;
        // createNew fails with EEXIST on an existing file; the failed file then refuses writes,
        // and the existing content stays as it was.
        QVERIFY(!file.createNew(path));
        QCOMPARE(file.error(), EEXIST);
        QVERIFY(!file.write("x", 1));
        QCOMPARE(readAll(path), QByteArray("kept"));
    }

    // Bytes written are patched where they are: in the buffer while they are still there, in
    // the file after it was flushed, whatever the sizes of the writes around them.
    void patchesWrittenBytes_data() {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        // The row names tell where the patched bytes are when writeAt runs; 200 << 10 is 200 KiB
        // and 3 << 20 is 3 MiB.
        QTest::newRow("still in the buffer") << qint64(100) << qint64(100);
        QTest::newRow("flushed by a large write") << qint64(100) << qint64(200 << 10);
        QTest::newRow("in the buffer after it filled") << qint64(3 << 20) << qint64(10);
        QTest::newRow("behind several MiB") << qint64(20 << 20) << qint64(70 << 10);
    }
    void patchesWrittenBytes() {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        // The 8 bytes at offset before are first written as '?' and later overwritten with
        // PATCHED!, so the expected file is the pattern with those 8 bytes replaced.
        QByteArray expected = pattern(before + 8 + after);
        HostFile file;
        QVERIFY(file.createNew(path));
        for (qint64 at = 0; at < before; at += 1000) { // many small writes, then one large
            QVERIFY(file.write(expected.constData() + at, std::min<qint64>(1000, before - at)));
        }
        QVERIFY(file.write(QByteArray(8, '?')));
        QVERIFY(file.write(expected.constData() + before + 8, after));
        // written() counts every byte handed to write, including bytes that may still sit in the
        // buffer.
        QCOMPARE(file.written(), before + 8 + after);
        QVERIFY(file.writeAt(before, "PATCHED!", 8));
        QVERIFY(file.close(true));
        expected.replace(before, 8, "PATCHED!");
        QCOMPARE(readAll(path), expected);
    }

    // copyFrom appends exactly the range asked for, after what was written; a source that ends
    // sooner is a failed read, and the file then takes no more writes.
    void copiesRanges_data() {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole") << qint64(0) << qint64(3 << 20) << true;
        QTest::newRow("middle") << qint64(12345) << qint64(300000) << true;
        QTest::newRow("nothing") << qint64(10) << qint64(0) << true;
        // The source is 3 << 20 bytes long, so starting at (3 << 20) - 10 leaves only 10 of the 11
        // bytes asked for.
        QTest::newRow("past the end") << qint64((3 << 20) - 10) << qint64(11) << false;
    }
    void copiesRanges() {
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QByteArray source = pattern(3 << 20);
        writeFile(dir.filePath("in.bin"), source);
        const UniqueFd in(
            ::open(encodeHostPath(dir.filePath("in.bin")).constData(), O_RDONLY | O_CLOEXEC));
        const int inFd = in.get();
        HostFile out;
        QVERIFY(out.createNew(dir.filePath("out.bin")));
        QVERIFY(out.write("head", 4));
        // copyFrom reads from the given offset of inFd and appends after the 4 bytes already
        // written.
        QCOMPARE(out.copyFrom(inFd, from, length), ok);
        if (!ok) {
            // A source that runs short marks a read failure with EIO, and from then on both writes
            // and close fail.
            QVERIFY(out.readFailed());
            QCOMPARE(out.error(), EIO);
            QVERIFY(!out.write("tail", 4));
            QVERIFY(!out.close());
            return;
        }
        QVERIFY(out.write("tail", 4));
        QCOMPARE(out.written(), 8 + length);
        QVERIFY(out.close(true));
        // On success the file is the head, then exactly the requested range of the source, then
        // the tail.
        QCOMPARE(readAll(dir.filePath("out.bin")), "head" + source.mid(from, length) + "tail");
    }

    // From the file position, the copier reads what has no offsets: a pipe, to its end.
    void copiesFromAPipe() {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        UniqueFd readEnd(fds[0]);
        UniqueFd writeEnd(fds[1]);
        const QByteArray sent = pattern(40000);
        QCOMPARE(writeFully(writeEnd.get(), sent.constData(), sent.size()), 0);
        // Closing the write end lets the reader see end of file once the 40000 bytes are read.
        writeEnd.reset();
        QTemporaryDir dir;
        const QString path = dir.filePath("piped.bin");
        const UniqueFd out(::open(encodeHostPath(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ByteCopier copier;
        // Offset -1 makes the copier read from the current position, as a pipe needs. The 1 << 20
        // asked for is more than was sent, so the first call stops at the end of the data with
        // 40000 and the second returns 0.
        QCOMPARE(copier.copy(readEnd.get(), -1, out.get(), 1 << 20), qint64(sent.size()));
        QCOMPARE(copier.copy(readEnd.get(), -1, out.get(), 1 << 20), qint64(0));
        QCOMPARE(readAll(path), sent);
    }

    void reportsAFailedWrite() {
        QTemporaryDir dir;
        writeFile(dir.filePath("in.bin"), pattern(1000));
        const UniqueFd in(
            ::open(encodeHostPath(dir.filePath("in.bin")).constData(), O_RDONLY | O_CLOEXEC));
        const UniqueFd readOnly(
            ::open(encodeHostPath(dir.filePath("in.bin")).constData(), O_RDONLY | O_CLOEXEC));
        ByteCopier copier;
        // The destination is opened read-only, so the write fails with EBADF; copy returns -1 and
        // readFailed stays false, which tells a write failure apart from a read failure.
        QCOMPARE(copier.copy(in.get(), 0, readOnly.get(), 1000), qint64(-1));
        QCOMPARE(copier.error(), EBADF);
        QVERIFY(!copier.readFailed());
    }

    // Every entry once, "." and ".." never, a name that is not UTF-8 by its own bytes.
    void readsAFolder() {
        QTemporaryDir dir;
        // A 0xff byte can't appear in valid UTF-8, so this name checks that names are kept as raw
        // bytes.
        const QByteArray odd("bad\xff.txt");
        const QString host = dir.path() + QLatin1Char('/');
        writeFile(host + "a.txt", "a");
        writeFile(host + ".hidden", "h");
        // Appending the raw bytes to the encoded folder path and decoding gives a path that
        // encodes back to those bytes, so the file gets exactly this name.
        writeFile(decodeHostPath(encodeHostPath(host) + odd), "odd");
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        host::FolderReader reader(dir.path());
        QVERIFY(reader.isOpen());
        QCOMPARE(reader.error(), 0);
        QSet<QByteArray> raw;
        QSet<QString> names;
        // next() moves to each entry in turn and returns false when none is left.
        while (reader.next()) {
            raw.insert(reader.rawName());
            names.insert(reader.name());
            if (QByteArray(reader.rawName()) == "sub") {
                QCOMPARE(int(reader.type()), int(DT_DIR));
            }
        }
        // The set holds the three files and the folder and nothing else, so "." and ".." were
        // skipped and no entry came twice.
        QCOMPARE(raw, (QSet<QByteArray>{"a.txt", ".hidden", odd, "sub"}));
        // name() is the decoded form of the raw bytes, the same as decodeHostPath gives for them.
        QVERIFY(names.contains(decodeHostPath(odd)));
        // After the end, next() keeps returning false.
        QVERIFY(!reader.next());
    }

    void refusesAMissingFolder() {
        QTemporaryDir dir;
        // A missing folder leaves the reader closed, with ENOENT as its error, fd() at -1 and
        // next() false.
        host::FolderReader reader(dir.filePath("missing"));
        QVERIFY(!reader.isOpen());
        QCOMPARE(reader.error(), ENOENT);
        QCOMPARE(reader.fd(), -1);
        QVERIFY(!reader.next());
    }
};

QTEST_GUILESS_MAIN(TestHostFile)
#include "tst_hostfile.moc"
