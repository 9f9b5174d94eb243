#include "zip_engine/PasswordLoop.h"

#include "zip_engine/ZipEngine.h"

namespace zip_engine::detail {

const int PasswordLoop::kSkipEntry = ZipEngine::SkipEntry;

bool PasswordLoop::nextTry(int command) {
    if (command == ZipEngine::SkipAllEntries) {
        m_skipAll = true;
        return false;
    }
    return command == ZipEngine::UsePassword;
}

} // namespace zip_engine::detail
