// The options dialog and the about box, each opened inside the always-on-top bracket.
#include "archive_window/Mainform.h"

#include "core/NewOptions.h"
#include "dialogs/AboutBox.h"
#include "platform/Guard.h"

using platform::guarded;

void Mainform::Options_Click() {
    bracketed([&] {
        processPendingMessages();
        guarded([&] {
            NewOptions dialog(this);
            dialog.exec();
        });
        processPendingMessages();
    });
}

void Mainform::about_Click() {
    bracketed([&] {
        guarded([&] {
            AboutBox box(this, ImageList1);
            box.exec();
        });
    });
}
