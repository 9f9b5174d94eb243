/*
 * Starts the download handler by running a QApplication through download_handler::Main.
 */
#include "download_handler/Kestrova.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    return download_handler::Main(app);
}
