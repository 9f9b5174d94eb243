#pragma once

// Test and extraction: the passwords of encrypted entries. Not part of the public interface.

#include "zip_engine/EngineInternal.h"

#include <QByteArray>
#include <QString>

namespace zip_engine::detail {

/// The password of one test or extraction: the one that worked last (at first the engine's
/// EntryPassword) is tried first; an entry it does not open is asked for again until the
/// password is right or the user skips it or all encrypted entries (an empty answer is the
/// empty password).
class PasswordLoop {
public:
    explicit PasswordLoop(const QString &password) : m_known(password.toUtf8()) {}

    /// The password that worked last.
    const QByteArray &known() const { return m_known; }

    /// The outcome of entry `e`: `ahead`, when not null, is its job decoded ahead on a worker
    /// (with the password known then); otherwise the entry is decoded here first, through
    /// decode(password) -> DecodeStatus. ask(answer, command) asks for a password (answer and
    /// command, a ZipEngine::PasswordCommand, are set by the handler) and returns false when the
    /// method is to stop (aborted is then set). A wrong password in the end is WrongPassword.
    /// (Templates, so that the entries' loop builds no std::function per entry.)
    template <class Decode, class Ask>
    DecodeStatus decode(const Entry &e, const DecodeJob *ahead, const Decode &decode,
                        const Ask &ask, bool &aborted) {
        aborted = false;
        DecodeStatus st = ahead ? ahead->status : DecodeStatus::Ok;
        if (!ahead) {
            st = decode(m_known);
        } else if (wrongPassword(e, st) && ahead->password != m_known) {
            // Decoded ahead with a password that turned out wrong: try the one that worked.
            st = decode(m_known);
        }
        while (wrongPassword(e, st) && !m_skipAll) {
            QString answer;
            int cmd = kSkipEntry;
            if (!ask(answer, cmd)) {
                aborted = true;
                return st;
            }
            if (!nextTry(cmd)) {
                break;
            }
            st = decode(answer.toUtf8());
            if (st == DecodeStatus::Ok) {
                m_known = answer.toUtf8();
            }
        }
        return wrongPassword(e, st) ? DecodeStatus::WrongPassword : st;
    }

private:
    /// An encrypted entry that fails its CRC or does not decompress may have met a wrong
    /// password whose check byte matched (1 in 256): it is asked for again.
    static bool wrongPassword(const Entry &e, DecodeStatus s) {
        return s == DecodeStatus::WrongPassword ||
               (e.encrypted() && (s == DecodeStatus::BadCrc || s == DecodeStatus::Corrupt));
    }
    /// After an answer with `command`: true to try the password given; false to stop asking
    /// for this entry (and, for "skip all", for every later one).
    bool nextTry(int command);

    static const int kSkipEntry;
    QByteArray m_known;
    bool m_skipAll = false;
};

} // namespace zip_engine::detail
