#pragma once

/// @file
/// The result of one step of the setup screen: whether everything it did succeeded and, for
/// the message that says so, the first thing that failed.

#include <QString>

namespace downloads {

/// Collects the outcome of a step whose parts all run, whatever the others did: the first
/// failure is kept (in the caller's text, when the caller gave one) and the step has failed.
class SetupOutcome {
public:
    explicit SetupOutcome(QString *failure) : m_failure(failure) {}
    bool ok() const { return m_ok; }
    void fail(const QString &what) {
        if (m_ok && m_failure) {
            *m_failure = what;
        }
        m_ok = false;
    }

private:
    QString *m_failure;
    bool m_ok = true;
};

} // namespace downloads
