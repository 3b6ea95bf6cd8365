#include "release/named_signing.h"

#include "system/build_system.h"
#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {

std::string SignPeFileAs(const SigningOptions& options, const std::string& path, const std::string& name) {
    const std::string folder = CreatePrivateFolder(FolderOf(path), "hzl-signing-");
    const std::string named = PathInFolder(folder, name);
    try {
        MoveIntoPlace(path, named);
    } catch (const EHzlError& failure) {
        if (RemovePath(folder)) throw;
        throw EHzlError(failure.Message() + "; cannot remove the signing folder " + folder + ": " + LastSystemErrorText());
    }
    std::string signingFailure, timeStamp;
    try {
        timeStamp = SignPeFile(options, named);
    } catch (const rtl::Exception& failure) {
        signingFailure = failure.Message();
    }
    try {
        MoveIntoPlace(named, path);
    } catch (const EHzlError& failure) {
        throw EHzlError((signingFailure.empty() ? "" : signingFailure + "; ") + failure.Message() +
                        "; the file stays in " + folder);
    }
    const std::string removal =
        RemovePath(folder) ? "" : "cannot remove the signing folder " + folder + ": " + LastSystemErrorText();
    if (!signingFailure.empty() || !removal.empty())
        throw EHzlError(signingFailure + (signingFailure.empty() || removal.empty() ? "" : "; ") + removal);
    return timeStamp;
}

}  // namespace hzl
