#pragma once

// Test and extraction: the passwords of encrypted entries. Not part of the public interface.

#include "zip_engine/EngineInternal.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace zip_engine::detail {

/// The password of one test or extraction: the one that worked last (at first the engine's
/// EntryPassword) is tried first; an entry it does not open is asked for again until the
/// password is right or the user skips it or all encrypted entries (an empty answer is the
/// empty password).
class PasswordLoop {
public:
    /// Asks for the password of an entry: answer and command (ZipEngine::PasswordCommand) are
    /// set by the handler; false when the method is to stop (Abort).
    using Ask = std::function<bool(QString &answer, int &command)>;
    /// Decodes the entry in turn with a password.
    using Decode = std::function<DecodeStatus(const QByteArray &password)>;

    explicit PasswordLoop(const QString &password) : m_known(password.toUtf8()) {}

    /// The password that worked last.
    const QByteArray &known() const { return m_known; }

    /// The outcome of entry `e`: `ahead`, when not null, is its job decoded ahead on a worker
    /// (with the password known then); otherwise the entry is decoded here first. A wrong
    /// password in the end is WrongPassword. aborted is set when `ask` returned false.
    DecodeStatus decode(const Entry &e, const DecodeJob *ahead, const Decode &decode,
                        const Ask &ask, bool &aborted);

private:
    QByteArray m_known;
    bool m_skipAll = false;
};

} // namespace zip_engine::detail
