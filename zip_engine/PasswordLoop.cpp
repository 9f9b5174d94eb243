#include "zip_engine/PasswordLoop.h"

#include "zip_engine/ZipEngine.h"

namespace zip_engine::detail {

DecodeStatus PasswordLoop::decode(const Entry &e, const DecodeJob *ahead, const Decode &decode,
                                  const Ask &ask, bool &aborted) {
    aborted = false;
    // An encrypted entry that fails its CRC or does not decompress may have met a wrong
    // password whose check byte matched (1 in 256): it is asked for again.
    auto wrongPassword = [&](DecodeStatus s) {
        return s == DecodeStatus::WrongPassword ||
               (e.encrypted() && (s == DecodeStatus::BadCrc || s == DecodeStatus::Corrupt));
    };
    DecodeStatus st = ahead ? ahead->status : DecodeStatus::Ok;
    if (!ahead) {
        st = decode(m_known);
    } else if (wrongPassword(st) && ahead->password != m_known) {
        // Decoded ahead with a password that turned out wrong: try the one that worked.
        st = decode(m_known);
    }
    while (wrongPassword(st) && !m_skipAll) {
        QString answer;
        int cmd = ZipEngine::SkipEntry;
        if (!ask(answer, cmd)) {
            aborted = true;
            return st;
        }
        if (cmd == ZipEngine::SkipAllEntries) {
            m_skipAll = true;
            break;
        }
        if (cmd != ZipEngine::UsePassword) {
            break;
        }
        st = decode(answer.toUtf8());
        if (st == DecodeStatus::Ok) {
            m_known = answer.toUtf8();
        }
    }
    return wrongPassword(st) ? DecodeStatus::WrongPassword : st;
}

} // namespace zip_engine::detail
