#pragma once

// Other programs for the tests of what a program may delete: a process that still runs, the id
// of one that has ended, and the work folder another program leaves in the temporary folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace test_support {

/// The id of a process that has ended (started, finished and waited for); 0 when none started.
inline qint64 endedProcessId() {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    if (!p.waitForStarted(10000)) {
        return 0;
    }
    const qint64 id = p.processId();
    p.waitForFinished(10000);
    return id;
}

/// A process that runs while the object lives (a minute at most).
class RunningProcess {
public:
    RunningProcess() { m_process.start(QStringLiteral("sleep"), {QStringLiteral("60")}); }
    ~RunningProcess() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    RunningProcess(const RunningProcess &) = delete;
    RunningProcess &operator=(const RunningProcess &) = delete;
    qint64 id() {
        m_process.waitForStarted(10000);
        return m_process.processId();
    }

private:
    QProcess m_process;
};

/**
 * A work folder as another program leaves it in the temporary folder tempHost (a host path):
 * the folder name ("kestrova-4711") with a file data.txt and the marker ".work-folder" holding
 * marker ("kestrova 4711\n", then "started <id>\n" lines). Returns the folder's host path.
 */
inline QString otherWorkFolder(const QString &tempHost, const QString &name,
                               const QByteArray &marker) {
    const QString folder = tempHost + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    for (const auto &[file, content] :
         {std::pair{QStringLiteral("data.txt"), QByteArray("its own file")},
          std::pair{QStringLiteral(".work-folder"), marker}}) {
        QFile f(folder + QLatin1Char('/') + file);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(content);
        }
    }
    return folder;
}

} // namespace test_support
