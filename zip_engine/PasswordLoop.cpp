/*
 * Turns the handler's password command into the next step of PasswordLoop: try the given answer,
 * or stop asking.
 */
#include "zip_engine/PasswordLoop.h"

#include "zip_engine/ZipCodes.h"

namespace zip_engine::detail {

const int PasswordLoop::kSkipEntry = ZipCodes::SkipEntry;

bool PasswordLoop::nextTry(int command) {
    // Skip-all also sets m_skipAll, so decode() asks for no later entry; any other command but
    // UsePassword skips only this entry.
    if (command == ZipCodes::SkipAllEntries) {
        m_skipAll = true;
        return false;
    }
    return command == ZipCodes::UsePassword;
}

} // namespace zip_engine::detail
