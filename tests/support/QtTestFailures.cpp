// Faults that a message-box hook finds fail the running test function and show in its log.
#include "form_runtime/MsgBox.h"

#include <QTest>

namespace {

const bool installed = [] {
    form_runtime::MsgBoxHook::setDefaultFailureHandler([](const QString &message) {
        if (QTest::runningTest()) {
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        } else {
            qFatal("%s", qPrintable(message));
        }
    });
    return true;
}();

} // namespace
