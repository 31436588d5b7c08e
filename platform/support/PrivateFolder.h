// Folders of this user's own in shared places (the temporary folder): made
// with mode 0700 when missing, and used only when they are folders, not
// links, owned by this user, that no one else may enter.
#pragma once

#include <string>

// True when the folder can be used; otherwise false with the cause.
bool sp_MakePrivateFolder(const std::string& folder, std::string& cause);
