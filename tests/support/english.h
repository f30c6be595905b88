// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shell's texts in English, for the parts that take a translation function.
#include <string>

#include "menu/l10n.h"

namespace testsupport {

inline std::string english(const std::string& key) { return menu::L10N::t(key, "en"); }

}  // namespace testsupport
