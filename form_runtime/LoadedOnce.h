#pragma once

/// @file
/// A window of which at most one is loaded at a time, reached through its class (a splash):
/// Load() makes it and runs its load step, loaded() finds it, setStatusText() writes its status
/// line, Unload() closes and destroys it.

#include <QPointer>
#include <QString>

namespace form_runtime {

/**
 * Base of Form (a QWidget with a Form_Load() step and, for setStatusText(), a QLabel *Status):
 * class Splash : public QWidget, public form_runtime::LoadedOnce<Splash>.
 */
template <class Form> class LoadedOnce {
public:
    /// Loads the window (once; a second call returns the loaded one) and runs its Form_Load.
    static Form *Load() {
        if (Form *form = instance()) {
            return form;
        }
        auto *form = new Form;
        instance() = form;
        form->Form_Load();
        return form;
    }

    /// The loaded window, or nullptr when none is loaded.
    static Form *loaded() { return instance(); }

    /// Sets the status line of the loaded window and paints it at once (the load steps that
    /// write it do not always process messages in between); nothing when none is loaded.
    static void setStatusText(const QString &text) {
        if (Form *form = instance()) {
            form->Status->setText(text);
            if (form->isVisible()) {
                form->Status->repaint();
            }
        }
    }

    /// Closes and destroys the loaded window; nothing when none is loaded.
    static void Unload() {
        if (Form *form = instance()) {
            instance() = nullptr;
            form->hide();
            delete form;
        }
    }

private:
    static QPointer<Form> &instance() {
        static QPointer<Form> form;
        return form;
    }
};

} // namespace form_runtime
