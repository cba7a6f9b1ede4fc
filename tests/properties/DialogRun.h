#pragma once

#include "properties/PropertiesF.h"

#include <functional>
#include <memory>

namespace tarnwick::test {

// Calls Display and, once the dialog is up, runs `whileShown` from inside its
// modal loop and then closes it as the user would (the close handler runs).
// Returns whether the dialog came up; when it did not, Display has already
// returned and nothing is left waiting to run.
bool DisplayAndClose(PropertiesF& dialog, std::shared_ptr<File> file, const std::function<void()>& whileShown = {});

} // namespace tarnwick::test
