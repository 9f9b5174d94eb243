// The setup screen and the setup-disk copier, opened from the menus.
#include "archive_window/Mainform.h"

#include "downloads/CopyDisks.h"
#include "downloads/SetupOptional.h"
#include "platform/Guard.h"

using platform::guarded;

void Mainform::SetupComponents_Click() {
    guarded([&] {
        SetupOptional setup(this);
        setup.exec();
    });
}

void Mainform::CopyBW_Click() {
    bracketed([&] {
        guarded([&] {
            CopyDisks copier(this);
            copier.exec();
        });
    });
}
