// The shell's file copy of the Win32 layer (SHFileOperationA, FO_COPY).
#include "../win32.h"

#include <shellapi.h>

#include <cstring>

#ifndef _WIN64
// The shell expects the packed 30-byte request on 32-bit Windows.
static_assert(sizeof(SHFILEOPSTRUCTA) == 30, "SHFILEOPSTRUCTA must be packed on 32-bit Windows");
#endif

namespace plat {

ShellCopyResult ShellFileCopy(WindowHandle owner, const std::string& fromList, const std::string& toList,
                              const std::string& title) {
    SHFILEOPSTRUCTA op;
    std::memset(&op, 0, sizeof op);
    op.hwnd = reinterpret_cast<HWND>(owner);
    op.wFunc = FO_COPY;
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    op.fFlags = FOF_NOCONFIRMATION;
    op.fAnyOperationsAborted = FALSE;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = title.c_str();
    // The shell tells the player of a failure itself; the caller learns what
    // it answered, to name the cause.
    ShellCopyResult result;
    result.code = SHFileOperationA(&op);
    result.aborted = op.fAnyOperationsAborted != FALSE;
    return result;
}

}  // namespace plat
