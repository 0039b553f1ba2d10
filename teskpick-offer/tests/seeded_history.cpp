/*
 * Writes one entry and its formats to the history in a single transaction, and turns a failure at
 * any step into a test failure and -1.
 */
#include "seeded_history.hpp"

#include <gtest/gtest.h>

#include "history_store.hpp"
#include "write_transaction.hpp"

namespace teskpick::testing_offer {

std::int64_t record_entry(const NewEntry& entry, const std::vector<EntryFormat>& formats) {
  auto store = HistoryStore::open();
  if (!store) {
    ADD_FAILURE() << "cannot open the history";
    return -1;
  }
  auto transaction = store->begin_write();
  if (!transaction) {
    ADD_FAILURE() << "cannot begin a write";
    return -1;
  }
  const auto recorded = store->record(*transaction, entry, 1'700'000'000, 750);
  // The order matters: the formats need the id that record gave the row, and && reaches commit
  // only when both writes succeeded.
  const bool written =
      recorded && store->add_formats(*transaction, recorded->id, formats) && commit(*transaction);
  if (!written) {
    ADD_FAILURE() << "cannot record the entry";
    return -1;
  }
  return recorded->id;
}

}  // namespace teskpick::testing_offer
