/*
 * Starts the archive program, handing core::Main the application and a factory that makes the main
 * window.
 */
#include "archive_window/Mainform.h"
#include "core/Application.h"
#include "core/ZipDeclare.h"

int main(int argc, char *argv[]) {
    core::Application app(argc, argv);
    return core::Main(app, [] { return new Mainform; });
}
