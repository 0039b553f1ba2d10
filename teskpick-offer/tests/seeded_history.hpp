// Entries put into the history of the test's data directory (XDG_DATA_HOME) the way the
// watching recorder puts them: the row and its formats in one transaction.
#pragma once

#include <cstdint>
#include <vector>

#include "entry_format.hpp"
#include "new_entry.hpp"

namespace teskpick::testing_offer {

// The new entry's id; -1, and a failure of the test, when it could not be recorded.
std::int64_t record_entry(const NewEntry& entry, const std::vector<EntryFormat>& formats = {});

}  // namespace teskpick::testing_offer
