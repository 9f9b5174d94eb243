// Times the category store with many filed downloads: filing them one by one (as Kestrova does,
// each a locked write of the user hive), the refill every window does before it lists
// categories, and the rename and delete steps of the download browser.
//
//   category_bench [count ...]        (default 100 1000 3000), in a temporary prefix

#include "downloads/CategoryStore.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double msSince(const QElapsedTimer &clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

void run(int count) {
    QFile::remove(platform::hiveFilePath(platform::HKEY_CURRENT_USER));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        downloads::FileUnderCategory(QStringLiteral("download %1.zip").arg(i),
                                     QStringLiteral("Category %1").arg(i % 40));
    }
    const double filing = msSince(clock);
    clock.restart();
    const QStringList items = downloads::LoadCategoryItems({QStringLiteral("All Files")});
    const double refill = msSince(clock);
    clock.restart();
    downloads::CarryCategory(QStringLiteral("download 7.zip"), QStringLiteral("renamed.zip"));
    downloads::DropCategory(QStringLiteral("download 8.zip"));
    downloads::DropCategory(QStringLiteral("never filed.zip"));
    const double change = msSince(clock);
    std::printf("%6d values  filing %9.1f ms (%6.2f ms each)  refill %8.1f ms (%d items)  "
                "rename+2 deletes %7.1f ms\n",
                count, filing, filing / count, refill, int(items.size()), change);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir prefix;
    platform::setPrefixPath(prefix.path());
    QList<int> counts{100, 1000, 3000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i) {
            counts.append(QByteArray(argv[i]).toInt());
        }
    }
    for (int count : counts) {
        run(count);
    }
    return 0;
}
