// The setup screen and the setup-disk copier, opened from the menus.
#include "archive_window/Mainform.h"

#include "downloads/CopyDisks.h"
#include "downloads/SetupOptional.h"

void Mainform::SetupComponents_Click() {
    SetupOptional setup(this);
    setup.exec();
}

void Mainform::CopyBW_Click() {
    bracketed([&] {
        CopyDisks copier(this);
        copier.exec();
    });
}
