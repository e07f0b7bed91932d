#pragma once

#include <functional>
#include <string_view>

namespace hopgate {

// Removes the files that runs cut off left behind in the open directory `directory`: each
// regular file whose name `left_behind` picks and whose lock `try_lock` takes at once on it,
// opened with `open_mode` and never through a link (a run at work holds the lock of its own
// file). A name is removed only while it still names the very file whose lock was had: a run
// may have renamed it into place meanwhile. One that cannot be read or removed is passed over.
void remove_unheld_files(int directory, const std::function<bool(std::string_view)>& left_behind,
                         int open_mode, const std::function<bool(int)>& try_lock);

}  // namespace hopgate
